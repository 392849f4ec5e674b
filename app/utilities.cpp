/*
 * Small standalone helpers: numeric and GUID identifiers, Explorer and open launches,
 * percent-encoding, a machine identifier, a Qt message handler and a free-path finder. The message
 * handler and ensureLogFileOpen share one lazily opened log file at logFilePath, guarded by a
 * mutex and a per-thread reentry flag. A failed write closes that file so the next message reopens
 * it.
 */
#include "utilities.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <limits>

#ifdef Q_OS_WIN
#include <qt_windows.h>

#include <objbase.h>
#endif

namespace {

// Counts uniqueNumericId calls and leads every identifier it builds.
int idCounter = 0;

QFile logFile;
QMutex logMutex;
// Set while this thread is inside the handler, so a message raised by the writing
// itself cannot lock the mutex a second time.
thread_local bool insideLogHandler = false;

QString newGuidText()
{
#ifdef Q_OS_WIN
    GUID guid;
    // When the system call fails, Qt's own generator supplies the GUID.
    if (CoCreateGuid(&guid) != S_OK)
        guid = QUuid::createUuid();
    QString text = QUuid(guid).toString();
#else
    QString text = QUuid::createUuid().toString();
#endif
    // Braces and hyphens go, leaving only the hex digits.
    text.remove(QLatin1Char('{'));
    text.remove(QLatin1Char('}'));
    text.remove(QLatin1Char('-'));
    return text.trimmed();
}

quintptr currentThreadNumber()
{
#ifdef Q_OS_WIN
    return static_cast<quintptr>(GetCurrentThreadId());
#else
    // Elsewhere the native thread handle is read as a number; it only labels log lines.
    return reinterpret_cast<quintptr>(QThread::currentThreadId());
#endif
}

// Called with logMutex held.
bool ensureLogFileOpen()
{
    if (logFile.isOpen())
        return true;
    const QString path = logFilePath();
    // On a first run the folder may not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    logFile.setFileName(path);
    return logFile.open(QIODevice::WriteOnly | QIODevice::Append);
}

} // namespace

QString uniqueNumericId()
{
    QRandomGenerator *generator = QRandomGenerator::global();
    // Each bounded(a, b) lies from a to b - 1, so the sum runs from 110 to 206803.
    const int sum = generator->bounded(10, 989) + generator->bounded(20, 9800)
        + generator->bounded(30, 98009) + generator->bounded(50, 98009);
    const int milliseconds = QDateTime::currentDateTime().time().msec();
    // Two separate clock reads, so the second and the millisecond may come from different
    // instants.
    const int seconds = QDateTime::currentDateTime().time().second();
    ++idCounter;
    // Counter 3, second 7, sum 5120 and millisecond 42 give "37512042"; no part is padded, so
    // lengths vary.
    return QString::number(idCounter) + QString::number(seconds) + QString::number(sum)
        + QString::number(milliseconds);
}

void showInExplorer(const QString &path)
{
    const QFileInfo info(path);
    QStringList arguments;
    // A folder opens as itself; a file goes as "/select," plus its native path, so Explorer shows
    // its folder with the file selected.
    if (info.isDir())
        arguments << info.canonicalFilePath();
    else
        arguments << QStringLiteral("/select,")
                  << QDir::toNativeSeparators(info.canonicalFilePath());
    QProcess::startDetached(QStringLiteral("explorer.exe"), arguments);
}

QString percentEncode(const QString &text)
{
    if (text.isEmpty())
        return QString();
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString machineId()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &networkInterface : interfaces) {
        // The loop returns on the first valid interface; the GUID is used only when none is valid.
        if (!networkInterface.isValid())
            continue;
        QString address = networkInterface.hardwareAddress();
        address.remove(QLatin1Char('-'));
        return address.trimmed();
    }
    return newGuidText();
}

void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Q_UNUSED(type)
    if (insideLogHandler)
        return;
    // The flag is per thread: other threads still wait on the mutex, while a message raised inside
    // this write returns at once and is lost.
    insideLogHandler = true;
    {
        QMutexLocker locker(&logMutex);
        // Never touch a file that is not open: Qt would warn, and the warning would
        // come straight back here.
        if (ensureLogFileOpen()) {
            QTextStream stream(&logFile);
            // UTF-8 whatever the system locale.
            stream.setCodec("UTF-8");
            // Bracketed timestamp, thread number in hex, the context's source line and the text,
            // ended with CR LF.
            stream << '['
                   << QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd h:mm:ss.zzz"))
                   << ']' << QStringLiteral("0x") << QString::number(currentThreadNumber(), 16)
                   << ' ' << context.line << ' ' << message << "\r\n";
            stream.flush();
            // Start afresh with the next message instead of writing into a broken file.
            if (stream.status() != QTextStream::Ok)
                logFile.close();
        }
    }
    insideLogHandler = false;
}

QString logFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/installer.log");
}

void openApplication(const QString &path)
{
    // execute blocks until open returns.
    QProcess::execute(QStringLiteral("open"), {QStringLiteral("-a"), path});
}

QString uniqueFilePath(const QString &folder, const QString &pattern, int &number)
{
    const bool endsInSeparator
        = folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'));
    // No extra "/" when the folder already ends in either separator.
    const QString separator = endsInSeparator ? QString() : QStringLiteral("/");
    // QString::arg warns about a missing placeholder, so such a pattern is used as is.
    static const QRegularExpression placeholder(QStringLiteral("%L?[0-9]"));
    const bool numbered = pattern.contains(placeholder);
    const auto candidateFor = [&](int n) {
        const QString name = numbered ? pattern.arg(n) : pattern;
        return QDir::toNativeSeparators(folder + separator + name);
    };

    QString candidate = candidateFor(number);
    // Folder "/tmp", pattern "setup_%1.exe", number 1: if setup_1.exe exists, number becomes 2 and
    // setup_2.exe is returned in native form.
    while (QFile::exists(candidate)) {
        // Every candidate of an unnumbered pattern is the same path.
        if (!numbered || number == std::numeric_limits<int>::max())
            return QString();
        ++number;
        candidate = candidateFor(number);
    }
    return candidate;
}
