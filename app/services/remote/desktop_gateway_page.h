#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

enum class DesktopPageLanguage { de, en };

// German for "de", English for every other language: the `lang` query parameter wins when it
// names a supported language, else the Accept-Language header (German when nothing matches).
DesktopPageLanguage desktopPageLanguage(const std::optional<QString>& lang,
                                        const std::optional<QString>& acceptLanguage);
// The status line the page opens with: empty when the VNC service answers.
QString desktopPageInitialStatus(DesktopPageLanguage language, bool vncListening, bool rdpListening,
                                 int rdpPort);
// The desktop page: one self-contained document whose script arms the desktop, loads the
// bundled VNC client only after its digest matched, and connects it to /desktop/ws.
QByteArray desktopGatewayPage(DesktopPageLanguage language, const QString& initialStatus);
// The minimal page served while the gateway switch is off.
QByteArray desktopGatewayOffPage();
// Where the gateway serves the bundled VNC client.
QString desktopClientModulePath();
