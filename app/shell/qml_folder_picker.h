#pragma once

#include "system/folder_picker.h"
#include "system/system_paths.h"

#include <QObject>
#include <QPointer>
#include <chrono>
#include <memory>

class QQmlEngine;
class QQuickWindow;

// The folder dialog of Qt Quick (QtQuick.Dialogs FolderDialog) over the app's window. It opens
// at the folder asked for, or at the home folder of `paths` while that one does not exist yet
// (never at the process's working folder).
class QmlFolderPicker : public QObject, public FolderPicker {
    Q_OBJECT
public:
    QmlFolderPicker(QQmlEngine* engine, QQuickWindow* window, SystemPaths paths,
                    std::chrono::milliseconds limit = std::chrono::minutes(30), QObject* parent = nullptr);

    QCoro::Task<std::optional<QString>> chooseFolder(QString initialFolder, QString prompt) override;

    // A new, closed folder dialog; none (the reason logged) when Qt Quick cannot make one.
    std::unique_ptr<QObject> createDialog() const;
    // The dialog chooseFolder has open, if any.
    QObject* openDialog() const { return m_open.data(); }

Q_SIGNALS:
    void dialogFinished(bool accepted);

private Q_SLOTS:
    void onAccepted() { Q_EMIT dialogFinished(true); }
    void onRejected() { Q_EMIT dialogFinished(false); }

private:
    QPointer<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    SystemPaths m_paths;
    std::chrono::milliseconds m_limit;
    QPointer<QObject> m_open;
    bool m_busy = false;
};
