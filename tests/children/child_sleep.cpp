// Sleeps for two minutes, long past any limit a test sets, so that it has to be killed.
// With a file name as first argument it writes its process id there first.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <chrono>
#include <thread>

int main(int argc, char *argv[])
{
    if (argc > 1) {
        QFile pidFile(QString::fromLocal8Bit(argv[1]));
        if (pidFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            pidFile.write(QByteArray::number(QCoreApplication::applicationPid()));
    }
    std::this_thread::sleep_for(std::chrono::minutes(2));
    return 0;
}
