#include "mcommon.h"

// The setup runner and the installed-product lookup arrive with their own change.
int MCommon::runAndWait(const QString &, const QStringList &)
{
    return -1;
}

QString MCommon::findInstalledExe() const
{
    return QString();
}

void MCommon::onProcessError() {}
void MCommon::onRunTimeout() {}
