#pragma once

#include <QByteArray>
#include <QtGlobal>

// Restores an environment variable when it goes.
class EnvGuard final
{
    Q_DISABLE_COPY_MOVE(EnvGuard)
public:
    explicit EnvGuard(const char *name);
    ~EnvGuard();
    const char *name() const { return m_name.constData(); }

private:
    QByteArray m_name;
    bool m_had;
    QByteArray m_value;
};
