#pragma once

#include "envguard.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A command stood in for by the mark-leaving child under the command's name, in a folder put
// first on PATH for as long as the stand-in lives.
class StandInCommand final
{
    Q_DISABLE_COPY_MOVE(StandInCommand)
public:
    explicit StandInCommand(const QString &name);

    bool isReady() const { return ready; }
    bool ran() const;
    // The arguments it was started with, one per line of the mark.
    QStringList arguments() const;

private:
    QString markPath() const { return program + QStringLiteral(".mark"); }

    QTemporaryDir folder;
    QString program;
    const EnvGuard path {"PATH"};
    bool ready = false;
};
