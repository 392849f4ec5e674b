// A stand-in for the product's setup program, for tests and the demo. With
// "/VERYSILENT" it "installs" a tiny product (a copy of itself), writes the
// product's path into the installer's path file and exits with a chosen code;
// started without arguments it is that installed product and leaves a mark.
//
// Environment: STANDIN_SETUP_EXIT_CODES  comma-separated exit codes, one per run
//                                        (the last one repeats; default 0)
//              STANDIN_SETUP_DELAY_MS    time the run takes before it exits

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace {

// The installer accepts only setup files larger than 5 MiB.
extern const unsigned char kPadding[6 * 1024 * 1024];
const unsigned char kPadding[6 * 1024 * 1024] = {0x5A};

void appendLine(const QString &path, const QString &line)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        file.write(line.toUtf8() + '\n');
}

int runCount(const QString &log)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    return file.readAll().count('\n');
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(appData);
    const QStringList args = app.arguments().mid(1);

    if (!args.contains(QStringLiteral("/VERYSILENT"))) {
        appendLine(appData + QStringLiteral("/product-launched.txt"),
                   QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        return kPadding[0] == 0x5A ? 0 : 1;
    }

    const QString runLog = appData + QStringLiteral("/standin-setup-runs.txt");
    const int run = runCount(runLog);
    appendLine(runLog, args.join(QLatin1Char(' ')));

    const QString productDir = appData + QStringLiteral("/Programs/Win Framquill");
    const QString product = productDir + QStringLiteral("/xframquill");
    QDir().mkpath(productDir);
    QFile::remove(product);
    if (QFile::copy(QCoreApplication::applicationFilePath(), product)) {
        QFile::setPermissions(product, QFile::permissions(product) | QFileDevice::ExeOwner);
        QFile pathFile(appData + QStringLiteral("/app_path_install.txt"));
        if (pathFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            pathFile.write(product.toUtf8() + "\n");
    }

    const int delay = qEnvironmentVariableIntValue("STANDIN_SETUP_DELAY_MS");
    if (delay > 0)
        QThread::msleep(static_cast<unsigned long>(delay));

    const QStringList codes = QString::fromLocal8Bit(qgetenv("STANDIN_SETUP_EXIT_CODES"))
                                  .split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (codes.isEmpty())
        return 0;
    return codes.value(qMin(run, codes.size() - 1)).trimmed().toInt();
}
