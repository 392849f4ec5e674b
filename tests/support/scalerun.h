#pragma once

#include "helpers.h"

#include <QString>

#include <cstddef>

// A run on a real X server (tests/support/xvfb-test.sh) names the scale its screen is set up
// for in TEST_UI_SCALE; the offscreen runs name none.

// The scale the run names, or 0 when it names none.
float scaleOfRun();
// True when the run names no scale or uiScale() gives exactly the one it names.
bool scaleOfRunHolds();
// Why scaleOfRunHolds() is false, for a failure message.
QString scaleOfRunMismatch();

// Ends the test for a table of literal values without a row for the scale: a run that names
// a scale must have its values written out, so it fails; any other run is skipped.
void reportNoLiteralRow(float scale);
// Fails the test unless scaleOfRunHolds().
bool verifyScaleOfRun();

// The row of a table of literal values (rows with a float member scale) for the given scale;
// null when it has none, and then the test has failed or been skipped and must return.
template<typename Row, std::size_t N> const Row *literalRowFor(const Row (&table)[N], float scale)
{
    for (const Row &row : table) {
        if (row.scale == scale)
            return &row;
    }
    reportNoLiteralRow(scale);
    return nullptr;
}

// The same for the scale this process's screen gives, which must be the one the run names.
template<typename Row, std::size_t N> const Row *literalRowForScreen(const Row (&table)[N])
{
    return verifyScaleOfRun() ? literalRowFor(table, uiScale()) : nullptr;
}
