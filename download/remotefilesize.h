#pragma once

#include <QString>
#include <QtGlobal>

// The size in bytes that a HEAD request of url reports in its Content-Length, or -1 on a
// time-out, any failure or a missing header. timeoutMs 0 or less means 20000 ms. Blocks the
// calling thread in a nested event loop.
qint64 remoteFileSize(const QString &url, int timeoutMs);
