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

// The row of a table of literal values (rows with a float member scale) for the scale the
// screen gives, or null when the table has none for it.
template<typename Row, std::size_t N> const Row *rowForScale(const Row (&table)[N])
{
    for (const Row &row : table) {
        if (row.scale == uiScale())
            return &row;
    }
    return nullptr;
}
