#pragma once

#include <QSize>
#include <QString>

// Shared helpers of the installer; none keeps state of its own.

// The UI scale factor: logical DPI / 96, capped at 0.96 on screens under 900 px high.
float uiScale();
// The rule behind uiScale(), without a screen.
float uiScaleFor(float dpi, int screenHeight);
QSize primaryScreenSize();
// A design value in pixels at the current scale, truncated toward zero.
int scaled(float designValue);

bool isWindows11();
// The rule behind isWindows11(), for any version triple.
bool isWindows11Version(int major, int minor, int micro);

// A uniformly random integer between a and b, both included, in either order.
int randomInt(int a, int b);

// The whole UTF-8 text of a regular file without its byte-order mark, or an empty text (also
// for a FIFO, socket or device).
QString readTextFile(const QString &path);

// True when path itself (not what it points to) is a symbolic link, a shortcut or a junction.
bool isLink(const QString &path);
// Removes a link at path as a link, never its target; false while a link stays there.
bool removeLink(const QString &path);
// A folder of ours that is a link becomes a real, empty folder: what the link points to is
// not ours to list, clear or write into.
void replaceLinkWithDir(const QString &path);

QString downloadsDrive();
// The rule behind downloadsDrive(), for any Downloads location.
QString driveOfDownloads(const QString &downloads);
QString defaultProgramFilesDir();
