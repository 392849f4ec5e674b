// Prints machineId() on one line, so a test can ask it inside a network namespace of its
// own making.

#include "utilities.h"

#include <cstdio>

int main()
{
    std::printf("%s\n", machineId().toUtf8().constData());
    return 0;
}
