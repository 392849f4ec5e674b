#pragma once

#include <QString>

#include <functional>

// Makes a FIFO at path; false when it could not be made.
bool makeFifo(const QString &path);

// Runs call on a thread of its own and tells whether it returned within ms. A call still
// running then is let go by opening and closing the write end of the FIFO at fifo, which ends
// a reader's wait in open() or read(): a reader that blocks on it fails the test instead of
// hanging it. A call that is not let go even so is left behind.
bool returnsWithin(int ms, const std::function<void()> &call, const QString &fifo);
