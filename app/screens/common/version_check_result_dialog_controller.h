#pragma once

#include "models/app_update_progress.h"
#include "models/app_version_check_result.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class AppUpdateSession;
class MessageBarHost;
class UiShell;
class UrlOpener;

// The version check result dialog: whether a newer version exists and, when the manifest has
// an installer for this computer, its install with progress; otherwise the download page. One
// controller per shown dialog; closing the dialog deletes it, which cancels a running update.
class VersionCheckResultDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the flow that shows the dialog")
    Q_PROPERTY(bool updateAvailable READ updateAvailable CONSTANT FINAL)
    Q_PROPERTY(bool hasInstaller READ hasInstaller CONSTANT FINAL)
    Q_PROPERTY(QString currentVersionLabel READ currentVersionLabel CONSTANT FINAL)
    Q_PROPERTY(QString latestVersionLabel READ latestVersionLabel CONSTANT FINAL)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString body READ body NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString installLabel READ installLabel NOTIFY textsChanged FINAL)
    Q_PROPERTY(bool installStarted READ installStarted NOTIFY progressChanged FINAL)
    Q_PROPERTY(bool installing READ isInstalling NOTIFY progressChanged FINAL)
    Q_PROPERTY(bool failed READ failed NOTIFY progressChanged FINAL)
    // Received over total bytes, clamped; -1 while the size is unknown (indeterminate bar).
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged FINAL)
    Q_PROPERTY(QString progressLabel READ progressLabel NOTIFY progressChanged FINAL)

public:
    static constexpr QLatin1StringView view{"Settings/VersionCheckResultDialog.qml"};
    // Starts an update run for the installer; production calls AppUpdateService::install.
    using Installer = std::function<std::shared_ptr<AppUpdateSession>(const RemoteAppUpdateAsset&)>;

    VersionCheckResultDialogController(AppVersionCheckResult result, Installer installer,
                                       UrlOpener& urlOpener, MessageBarHost& messageBars,
                                       QObject* parent = nullptr);
    ~VersionCheckResultDialogController() override;

    // Shows the dialog over whatever the window shows and completes when it has closed.
    static QCoro::Task<> show(UiShell& shell, AppVersionCheckResult result, Installer installer);

    bool updateAvailable() const { return m_result.updateAvailable; }
    bool hasInstaller() const { return m_result.asset.has_value(); }
    QString currentVersionLabel() const { return m_result.currentVersionLabel; }
    QString latestVersionLabel() const { return m_result.latestVersionLabel; }
    QString title() const;
    QString body() const;
    QString installLabel() const;
    bool installStarted() const { return m_last.has_value(); }
    bool isInstalling() const;
    bool failed() const { return m_last && m_last->state == AppUpdateState::failed; }
    double progress() const;
    QString progressLabel() const;

    // The filled button: installs when there is an installer (and none runs), else opens the
    // download page.
    Q_INVOKABLE void startUpdateInstall();
    // Opens the homepage's download page; a failure to open shows a message bar.
    Q_INVOKABLE void openDownloadPage();

Q_SIGNALS:
    void textsChanged();
    void progressChanged();

private:
    AppVersionCheckResult m_result;
    Installer m_installer;
    UrlOpener& m_urlOpener;
    MessageBarHost& m_messageBars;
    std::shared_ptr<AppUpdateSession> m_session;
    std::optional<AppUpdateProgress> m_last;
};
