#pragma once

#include <QString>
#include <QtGlobal>

// Small helpers the installer carries beside the shared ones; the installation
// flow does not call them.

// Decimal digits: a call counter, the seconds, a random sum and the milliseconds.
QString uniqueNumericId();

// Opens Explorer on the folder holding a file (with the file selected) or on a
// folder itself. A failed start is ignored.
void showInExplorer(const QString &path);

// RFC 3986 percent-encoding of the UTF-8 bytes; only unreserved characters stay.
QString percentEncode(const QString &text);

// The hardware address of the first valid network interface without "-", or a
// fresh GUID of 32 lower-case hex digits when no interface is valid.
QString machineId();

// A handler for qInstallMessageHandler that appends one line per message to
// logFilePath(). Safe from any thread; a message raised while writing is dropped.
void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
// "installer.log" in the application's writable data folder.
QString logFilePath();

// Runs "open -a path" and waits for it to end; the outcome is not reported.
void openApplication(const QString &path);

// The first path folder/pattern (pattern's %1 replaced by number, number counting
// up from the caller's value) at which nothing exists; number ends as the one used.
// A pattern without a placeholder gives its single candidate when it is free and an
// empty text when it is taken.
QString uniqueFilePath(const QString &folder, const QString &pattern, int &number);
