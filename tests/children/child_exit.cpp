// Exits with the code given as its first argument. When CHILD_EXIT_RECORD names a file,
// writes its whole argv there first, as a JSON array, so tests see what it was given.

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

int main(int argc, char *argv[])
{
    const QByteArray recordPath = qgetenv("CHILD_EXIT_RECORD");
    if (!recordPath.isEmpty()) {
        QJsonArray args;
        for (int i = 0; i < argc; ++i)
            args.append(QString::fromLocal8Bit(argv[i]));
        QFile record(QString::fromLocal8Bit(recordPath));
        if (record.open(QIODevice::WriteOnly | QIODevice::Truncate))
            record.write(QJsonDocument(args).toJson(QJsonDocument::Compact));
    }
    bool ok = false;
    const int code = argc > 1 ? QByteArray(argv[1]).toInt(&ok) : 0;
    return ok ? code : 0;
}
