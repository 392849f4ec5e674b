/*
 * Compares the scale a run names in TEST_UI_SCALE with the screen's uiScale() and reports the
 * outcome through QtTest. An unset or unparsable variable reads as 0, meaning no scale named. In
 * that case the check holds, and a missing literal row skips instead of failing.
 */
#include "scalerun.h"

#include "helpers.h"

#include <QTest>
#include <QtGlobal>

float scaleOfRun()
{
    return qEnvironmentVariable("TEST_UI_SCALE").toFloat();
}

bool scaleOfRunHolds()
{
    const float named = scaleOfRun();
    // Exact float equality: the named value must match the screen's scale exactly.
    return named == 0.0f || uiScale() == named;
}

QString scaleOfRunMismatch()
{
    return QStringLiteral("the run is set up for scale %1, the screen gives %2")
        .arg(double(scaleOfRun()))
        .arg(double(uiScale()));
}

void reportNoLiteralRow(float scale)
{
    if (scaleOfRun() == 0.0f) {
        QTest::qSkip("no literal values for this screen's scale", __FILE__, __LINE__);
        return;
    }
    QTest::qFail(
        qPrintable(
            QStringLiteral("no literal values for the scale %1 the run names").arg(double(scale))),
        __FILE__, __LINE__);
}

bool verifyScaleOfRun()
{
    return QTest::qVerify(scaleOfRunHolds(), "scaleOfRunHolds()", qPrintable(scaleOfRunMismatch()),
                          __FILE__, __LINE__);
}
