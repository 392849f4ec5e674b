#pragma once

#include <string>
#include <vector>

// Times the blocking calls that the installer makes on the GUI thread. The bench program is
// linked with --wrap for each of them (see bench/CMakeLists.txt), so the product's own calls
// pass through a timer here; the product's code is not changed.
namespace GuiCalls {

struct Call
{
    std::string name;
    std::string path;   // the instrumented calls it runs in, outermost first, then itself
    bool blocking = false; // holds the thread (a nested event loop does not)
    long long enterNs = 0;
    long long exitNs = 0;
};

// Only calls made on this thread are recorded.
void setGuiThread();
const std::vector<Call> &calls();

} // namespace GuiCalls
