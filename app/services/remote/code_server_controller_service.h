#pragma once

#include "models/code_server_instance.h"
#include "services/cli/code_server_controls.h"
#include "system/system_paths.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>

class RemoteDevCliService;
class RemoteDevelopmentConfigService;

// The long-running code-server of each project. It starts nothing itself: the
// remote-development child owns the instances; this asks it to start or stop one, reads the
// instances it reports, and asks the tool whether code-server can run at all. Re-notifies
// every change of the child service.
class CodeServerControllerService : public QObject, public CodeServerControls {
    Q_OBJECT

public:
    CodeServerControllerService(RemoteDevCliService& cli, RemoteDevelopmentConfigService& config,
                                SystemPaths paths, QObject* parent = nullptr);

    // One status poll of the child; nothing is read from disk. Returns at once while no child runs.
    QCoro::Task<> restorePersistedState();
    // The child's instances in its order; an entry that cannot be read is left out (and logged).
    QList<CodeServerInstance> listInstances() const;
    // Throw RemoteDevelopmentStateError as RemoteDevCliService::projectAction does, and
    // JsonTypeError for an answer that is no instance.
    QCoro::Task<CodeServerInstance> startLocal(QString projectId, QString projectSlug);
    QCoro::Task<CodeServerInstance> stopLocal(QString projectId, QString projectSlug);
    // Stops every running instance, one after another; nothing while no healthy child runs. The
    // first failure ends it and reaches the caller.
    QCoro::Task<> stopAllLocal() override;
    // Never fails.
    QCoro::Task<bool> isCodeServerInstalled();
    // $HOME/.config/corvana/code-server-extensions; the folder is not created here.
    QCoro::Task<QString> sharedExtensionsDirectoryPath() const override;

Q_SIGNALS:
    void changed();

private:
    CodeServerInstance readInstance(const QJsonObject& json) const;

    RemoteDevCliService& m_cli;
    RemoteDevelopmentConfigService& m_config;
    SystemPaths m_paths;
};
