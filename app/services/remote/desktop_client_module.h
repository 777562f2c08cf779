#pragma once

#include <QByteArray>
#include <QString>

// The browser VNC client that the desktop page runs: noVNC's RFB module, bundled at build time
// into one ES module (tools/novnc) and carried as a resource of App.
extern const char* const kDesktopClientModuleSha384;

// Lower-case hex SHA-384 of the module, as the page compares it.
inline QString desktopClientModuleDigest() { return QString::fromLatin1(kDesktopClientModuleSha384); }
// The module's bytes; empty when the resource is missing.
QByteArray desktopClientModule();
