#pragma once

#include "services/git/gitlab_models.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <optional>

class MainWindowFlowServices;

// The GitLab token dialog: whether this computer holds a working token and how long it stays
// valid, with Check again. Close answers true; a tap outside answers none.
class GitlabTokenDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the GitLab token flow")
    Q_PROPERTY(bool checking READ checking NOTIFY changed FINAL)
    Q_PROPERTY(bool statusOk READ statusOk NOTIFY changed FINAL)
    Q_PROPERTY(QString message READ message NOTIFY changed FINAL)
    Q_PROPERTY(QString validityText READ validityText NOTIFY changed FINAL)

public:
    static constexpr QLatin1StringView view{"Git/GitlabTokenDialog.qml"};
    GitlabTokenDialogController(MainWindowFlowServices& services, QObject* parent = nullptr);

    bool checking() const { return m_checking; }
    bool statusOk() const;
    QString message() const;
    QString validityText() const;

    Q_INVOKABLE void checkAgain();

    QCoro::Task<> loadStatus();
    QCoro::Task<> refresh();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> run(bool ensureToken);

    MainWindowFlowServices& m_services;
    bool m_checking = true;
    std::optional<GitlabCliConnectionStatus> m_status;
    int m_generation = 0;
};
