#pragma once

// The few Windows-only calls of the installer. The Windows source needs no Qt
// header; elsewhere the functions do nothing.

// Asks the Desktop Window Manager for a corner preference (2: rounded) of a
// native window. Returns false when the call is not available or failed.
bool setWindowCornerPreference(void *nativeWindow, int preference);
