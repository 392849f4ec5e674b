#pragma once

#include <QAtomicInt>
#include <QThread>

// An idle engine step waits up to a second for socket events. Requests to the engine's own
// RPC listener, sent from a thread of their own, keep waking it, so the empty ticks of a test
// come quickly.
class EngineWaker final : public QThread
{
public:
    explicit EngineWaker(quint16 port);
    ~EngineWaker() override;

    int answered() const { return answers.loadAcquire(); }

protected:
    void run() override;

private:
    quint16 port;
    QAtomicInt answers;
};

// A loopback port that was free a moment ago, for the engine's RPC listener; 0 when none.
quint16 freeLoopbackPort();
