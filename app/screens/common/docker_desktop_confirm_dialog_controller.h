#pragma once

#include "screens/common/docker_desktop_services.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

class UiShell;

// The Docker Desktop waiting dialog: closed by whoever opened it once Docker is ready.
class DockerDesktopConfirmDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the flow that asks")
public:
    static constexpr QLatin1StringView view{"Queue/DockerDesktopConfirmDialog.qml"};
    // Without services there is nothing to bring forward.
    DockerDesktopConfirmDialogController(UiShell& shell, std::shared_ptr<DockerDesktopServices> services,
                                         QObject* parent = nullptr);
    Q_INVOKABLE void revealDockerDesktop();
    // Brings Docker Desktop forward for `owner`'s view; a failure is only logged.
    static void revealDockerDesktopQuietly(QObject* owner, UiShell& shell,
                                           std::shared_ptr<DockerDesktopServices> services);
Q_SIGNALS:
    void closeRequested();

private:
    UiShell& m_shell;
    std::shared_ptr<DockerDesktopServices> m_services;
};
