#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class Preferences;
class UrlOpener;

// The link the app was started with and a stream of later links (from a second launch that
// hands its link over and exits).
class DeepLinkReceiver : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QString initialLink() const = 0;
    // The app was started with a link longer than a link may be, refused in place of the
    // launch link: the window says so once it is up.
    virtual bool initialLinkRefused() const { return false; }
Q_SIGNALS:
    void linkReceived(const QString& link);
    // A later launch was given a link longer than a link may be and refused it: the user, who
    // may see only this window, learns it here.
    void laterLinkRefused();
};

struct ApplicationVersion {
    QString version;
    QString buildNumber;
};

// What the host hands the App library before its entry point runs: the native halves of
// the platform channels. Each is owned by the host and outlives the App's services.
struct PlatformServices {
    DeepLinkReceiver* deepLinks = nullptr;
    std::function<ApplicationVersion()> applicationVersion;
    // Sends one serialized error-report envelope; set when the host offers its own transport.
    std::function<void(const QByteArray& envelope)> errorReportingBridge;
    Preferences* preferences = nullptr;
    UrlOpener* urlOpener = nullptr;
};

// Filled by the host through registerPlatformServices before the entry point; read by start-up.
void registerPlatformServices(const PlatformServices& services);
const PlatformServices& platformServices();
