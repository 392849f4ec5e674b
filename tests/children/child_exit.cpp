// Exits with the code given as its first argument. When CHILD_EXIT_RECORD names a file,
// writes its whole argv there first, as a JSON array, so tests see what it was given. When
// CHILD_EXIT_OUTPUT holds a byte count, writes that many bytes to its standard output and as
// many to its standard error before it exits, and exits with 99 when a write fails.

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <cstdio>

namespace {

bool writeAll(std::FILE *stream, const QByteArray &line, qint64 total)
{
    for (qint64 written = 0; written < total; written += line.size()) {
        if (std::fwrite(line.constData(), 1, size_t(line.size()), stream) != size_t(line.size()))
            return false;
    }
    return std::fflush(stream) == 0;
}

} // namespace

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
    const qint64 output = qgetenv("CHILD_EXIT_OUTPUT").toLongLong();
    if (output > 0) {
        if (!writeAll(stdout, "child_exit output line, written to be kept from the caller\n",
                      output)
            || !writeAll(stderr, "child_exit error line, written to be kept from the caller\n",
                         output))
            return 99;
    }
    bool ok = false;
    const int code = argc > 1 ? QByteArray(argv[1]).toInt(&ok) : 0;
    return ok ? code : 0;
}
