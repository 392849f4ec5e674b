#include "fifo.h"

#include <QFile>
#include <QThread>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Opens and closes the write end once, so a reader waiting in open() or read() goes on.
void letReaderGo(const QByteArray &fifo)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
#else
    Q_UNUSED(fifo)
#endif
}

} // namespace

bool makeFifo(const QString &path)
{
#ifdef Q_OS_UNIX
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
#else
    Q_UNUSED(path)
    return false;
#endif
}

bool returnsWithin(int ms, const std::function<void()> &call, const QString &fifo)
{
    QThread *thread = QThread::create(call);
    thread->start();
    const auto finished = [thread] {
        return thread->isFinished();
    };
    const bool inTime = QTest::qWaitFor(finished, ms);
    // The write end opens only once the reader has the FIFO open, so it is tried until then.
    const QByteArray name = QFile::encodeName(fifo);
    const auto letGo = [&] {
        letReaderGo(name);
        return finished();
    };
    if (inTime || QTest::qWaitFor(letGo, 10000))
        delete thread;
    return inTime;
}
