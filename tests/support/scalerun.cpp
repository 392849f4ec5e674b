#include "scalerun.h"

#include "helpers.h"

#include <QtGlobal>

float scaleOfRun()
{
    return qEnvironmentVariable("TEST_UI_SCALE").toFloat();
}

bool scaleOfRunHolds()
{
    const float named = scaleOfRun();
    return named == 0.0f || uiScale() == named;
}

QString scaleOfRunMismatch()
{
    return QStringLiteral("the run is set up for scale %1, the screen gives %2")
        .arg(double(scaleOfRun()))
        .arg(double(uiScale()));
}
