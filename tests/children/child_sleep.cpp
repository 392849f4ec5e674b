// Sleeps for two minutes, long past any limit a test sets, so that it has to be killed; a
// second argument gives another time in milliseconds, after which it exits with 0. With a file
// name as first argument it writes its process id there, once it has closed its standard
// input, so that a write to it fails from then on.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char *argv[])
{
    std::fclose(stdin);
    if (argc > 1) {
        QFile pidFile(QString::fromLocal8Bit(argv[1]));
        if (pidFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            pidFile.write(QByteArray::number(QCoreApplication::applicationPid()));
    }
    const qint64 ms = argc > 2 ? QByteArray(argv[2]).toLongLong() : 0;
    std::this_thread::sleep_for(ms > 0 ? std::chrono::milliseconds(ms) : std::chrono::minutes(2));
    return 0;
}
