#include "analyticssettle.h"

#include "buildsettings.h"
#include "mga4tracker.h"

#include <QString>
#include <QTest>

bool analyticsSettled(int timeoutMs)
{
    // With the arguments the installer's own first call gives, so that a tracker made here is
    // the one the installer would have made.
    const MGA4Tracker *tracker
        = MGA4Tracker::instance(QString(), QString::fromUtf8(BuildSettings::productName));
    // What goes out beside a wait is owned by the tracker until it ends.
    return QTest::qWaitFor([tracker] { return tracker->children().isEmpty(); }, timeoutMs);
}
