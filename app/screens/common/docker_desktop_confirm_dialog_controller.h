#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class UiShell;

// The Docker Desktop waiting dialog: closed by whoever opened it once Docker is ready.
class DockerDesktopConfirmDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the flow that asks")
public:
    static constexpr QLatin1StringView view{"screens/queue/DockerDesktopConfirmDialog.qml"};
    using QObject::QObject;
    Q_INVOKABLE void revealDockerDesktop();
    // Brings Docker Desktop forward where a workspace is registered; a failure is only logged.
    static void revealDockerDesktopQuietly(UiShell& shell);
Q_SIGNALS:
    void closeRequested();
};
