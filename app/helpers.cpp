#include "helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOperatingSystemVersion>
#include <QRandomGenerator>
#include <QScreen>
#include <QStandardPaths>
#include <QTextStream>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

float uiScale()
{
    float dpi = 96.0f;
    int height = 0;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        dpi = static_cast<float>(screen->logicalDotsPerInch());
        height = primaryScreenSize().height();
    } else {
        // Without a screen the DPI counts as 96: no cap, scale 1.0.
        height = 900;
    }
    return uiScaleFor(dpi, height);
}

float uiScaleFor(float dpi, int screenHeight)
{
    const float scale = dpi / 96.0f;
    if (screenHeight < 900 && scale > 0.96f)
        return 0.96f;
    return scale;
}

int scaled(float designValue)
{
    return static_cast<int>(designValue * uiScale());
}

QSize primaryScreenSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}

bool isWindows11()
{
    const QOperatingSystemVersion v = QOperatingSystemVersion::current();
    return isWindows11Version(v.majorVersion(), v.minorVersion(), v.microVersion());
}

bool isWindows11Version(int major, int minor, int micro)
{
    return major >= 10 && minor >= 0 && micro > 21999;
}

int randomInt(int a, int b)
{
    if (a == b)
        return b;
    const int lo = qMin(a, b);
    const int hi = qMax(a, b);
    const qint64 count = static_cast<qint64>(hi) - lo + 1;
    // The whole int range has 2^32 values: any 32-bit draw fits it.
    const quint32 offset = count > 0xFFFFFFFFLL
        ? QRandomGenerator::global()->generate()
        : QRandomGenerator::global()->bounded(static_cast<quint32>(count));
    return static_cast<int>(static_cast<qint64>(lo) + offset);
}

namespace {

// Only a regular file is read: opening a FIFO waits for a writer, for ever if none comes, and
// a device need never end.
bool openRegularFile(QFile &file)
{
    const QIODevice::OpenMode mode = QIODevice::ReadOnly | QIODevice::Text;
#ifdef Q_OS_UNIX
    // Opened without waiting and then asked what it is, so nothing swapped in after a check
    // is read. Resources are not on disk.
    if (!file.fileName().startsWith(QLatin1Char(':'))) {
        const int fd = ::open(QFile::encodeName(file.fileName()).constData(),
                              O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat info;
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
            || !file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return false;
        }
        return true;
    }
#endif
    return QFileInfo(file.fileName()).isFile() && file.open(mode);
}

} // namespace

QString readTextFile(const QString &path)
{
    if (path.isEmpty())
        return QString();
    QFile file(path);
    if (!openRegularFile(file))
        return QString();
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    const QString text = stream.readAll();
    file.close();
    return text;
}

bool isLink(const QString &path)
{
    const QFileInfo info(path);
    return info.isSymLink() || info.isJunction();
}

bool removeLink(const QString &path)
{
    if (!isLink(path))
        return true;
    // A link to a folder is removed as a folder on Windows (junctions too), as a file elsewhere;
    // neither call touches what the link points to.
    if (QFile::remove(path) || QDir().rmdir(path))
        return true;
    return !isLink(path);
}

void replaceLinkWithDir(const QString &path)
{
    if (isLink(path) && removeLink(path))
        QDir().mkdir(path);
}

QString downloadsDrive()
{
    return driveOfDownloads(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
}

QString driveOfDownloads(const QString &downloads)
{
    if (downloads.size() < 4)
        return QStringLiteral("C:");
    return downloads.left(2);
}

QString defaultProgramFilesDir()
{
    const QString apps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (QDir(apps).exists())
        return downloadsDrive() + QStringLiteral("\\Program Files");
    return apps;
}
