#pragma once

#include "ui/remote_development_section_host.h"

#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class MainScaffoldController;

// What the missing-tools dialog of remote development shows: one row per tool and the text
// that names the project when there is one. It answers "openDevSetup" or nothing.
class RemoteMissingToolsDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the flow that asks")
    Q_PROPERTY(QString body MEMBER body CONSTANT)
    // {title, text} per row.
    Q_PROPERTY(QVariantList rows MEMBER rows CONSTANT)
public:
    using QObject::QObject;
    QString body;
    QVariantList rows;
};

// The main window as the remote development section sees it.
class MainScaffoldRemoteHost : public RemoteDevelopmentSectionHost {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MainScaffoldController* scaffold READ scaffold WRITE setScaffold NOTIFY scaffoldChanged)
public:
    explicit MainScaffoldRemoteHost(QObject* parent = nullptr);

    MainScaffoldController* scaffold() const { return m_scaffold; }
    void setScaffold(MainScaffoldController* scaffold);

    std::optional<DeveloperWorkspaceSnapshot> currentSnapshot() const override;
    QCoro::Task<> refreshTools() override;
    void createProject() override;
    QCoro::Task<> showMissingTools(std::optional<WorkspaceProject> project,
                                   QList<DeveloperToolStatus> tools) override;
    bool openUrl(const QUrl& url, const QString& label) override;
    QCoro::Task<> openOverview(QUrl url, QString label) override;

    // The dialog's content for these tools.
    static RemoteMissingToolsDialogModel* missingToolsModel(const std::optional<WorkspaceProject>& project,
                                                            const QList<DeveloperToolStatus>& tools);

Q_SIGNALS:
    void scaffoldChanged();

private:
    QPointer<MainScaffoldController> m_scaffold;
};
