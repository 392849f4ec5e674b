#pragma once

#include <QString>
#include <QtGlobal>

class QSslConfiguration;

// The TLS configuration that every request of httpGet carries: a copy of Qt's default
// configuration limited to TLS 1.1 or later, with the default CA certificates and peer
// verification on. Process-wide, GUI thread only; other fetchers may use it after calling
// initSslConfiguration().
QSslConfiguration &httpSslConfiguration();

// Completes httpSslConfiguration() on the first call; later calls return at once.
void initSslConfiguration();

// The most body bytes httpGet accepts: 16 MiB, far above any configuration (the embedded one
// is under 2 KiB) and still cheap to hold and decode.
constexpr qint64 httpGetBodyLimit = 16 * 1024 * 1024;

// The body of a GET of url as UTF-8 text without a byte-order mark, or an empty text on any
// failure (network, TLS, HTTP status, refused redirect), when timeoutMs passes first (0 or less
// means 40000 ms), or when the body is longer than httpGetBodyLimit: the reply is aborted as
// soon as more has arrived or a longer Content-Length is announced. Blocks in a nested event
// loop.
QString httpGet(const QString &url, int timeoutMs);
