#include "platform.h"

#include <windows.h>
#include <dwmapi.h>

namespace {
// Known from build 22000 on; older SDK headers do not name it.
constexpr DWORD kWindowCornerPreference = 33;
} // namespace

bool setWindowCornerPreference(void *nativeWindow, int preference)
{
    if (!nativeWindow)
        return false;
    const int value = preference;
    const HRESULT hr = DwmSetWindowAttribute(static_cast<HWND>(nativeWindow),
                                             kWindowCornerPreference, &value, sizeof(value));
    return SUCCEEDED(hr);
}
