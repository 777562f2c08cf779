#pragma once

#include "models/tool_install_progress.h"
#include "models/tool_install_session.h"
#include "screens/common/docker_desktop_services.h"
#include "screens/common/install_cancel_confirm_dialog_controller.h"
#include "screens/common/install_log_row.h"
#include "shell/row_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class UiShell;

// One step of the operation as its row shows it.
struct InstallStepRow {
    Q_GADGET
    Q_PROPERTY(QString label MEMBER label FINAL)
    Q_PROPERTY(InstallStepState::Status status MEMBER status FINAL)

public:
    QString label;
    InstallStepState::Status status = InstallStepState::Status::Pending;

    bool operator==(const InstallStepRow&) const = default;
};

// The modal view of one long operation the user waits for (cloning a project, setting up git):
// its steps with a percentage, the latest message, the log of every event, and cancellation
// behind a confirmation. It closes itself after a success; otherwise Close answers false. A
// stream that ends or fails without a final event counts as a failure, so the dialog never
// stays stuck on "Running…". One controller per shown dialog; closing it does not cancel the
// operation.
class InstallProgressDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the flow that shows the dialog")
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(QString message READ message NOTIFY changed FINAL)
    Q_PROPERTY(bool finished READ finished NOTIFY changed FINAL)
    Q_PROPERTY(bool succeeded READ succeeded NOTIFY changed FINAL)
    Q_PROPERTY(bool canCancel READ canCancel CONSTANT FINAL)
    Q_PROPERTY(bool cancelRequested READ cancelRequested NOTIFY changed FINAL)
    Q_PROPERTY(bool waitingForDockerDesktop READ waitingForDockerDesktop NOTIFY changed FINAL)
    Q_PROPERTY(bool logExpanded READ logExpanded NOTIFY changed FINAL)
    // One row per step; an event changes the rows of the steps it moved.
    Q_PROPERTY(RowListModel* steps READ steps CONSTANT FINAL)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed FINAL)
    Q_PROPERTY(QString percentText READ percentText NOTIFY changed FINAL)
    // One row per received event, in arrival order.
    Q_PROPERTY(RowListModel* log READ log CONSTANT FINAL)
    Q_PROPERTY(int eventCount READ eventCount NOTIFY changed FINAL)
    Q_PROPERTY(QString logToggleText READ logToggleText NOTIFY changed FINAL)

public:
    static constexpr QLatin1StringView view{"Queue/InstallProgressDialog.qml"};
    // `dockerDesktop` serves the Docker Desktop dialog the operation may ask for.
    InstallProgressDialogController(UiShell& shell, std::shared_ptr<DockerDesktopServices> dockerDesktop,
                                    QString title, ToolInstallSession session, QObject* parent = nullptr);

    // Shows the dialog (a tap outside does not close it) and answers how it closed: true after
    // a success, false after Close on a failure or a cancellation, none when it was dismissed
    // otherwise (every dialog cleared).
    static QCoro::Task<std::optional<bool>> show(UiShell& shell,
                                                 std::shared_ptr<DockerDesktopServices> dockerDesktop,
                                                 QString title, ToolInstallSession session);
    // Asks "Cancel installation of <name>?"; true only for the confirm button. The question
    // closes by itself, answering false, once the operation is over.
    static QCoro::Task<bool> confirmInstallCancel(UiShell& shell, QString name,
                                                  CancelledOperation operation = {});

    QString title() const { return m_title; }
    QString message() const;
    bool finished() const { return m_finished; }
    bool succeeded() const { return m_succeeded; }
    bool canCancel() const { return m_session.canCancel(); }
    bool cancelRequested() const { return m_cancelRequested; }
    bool waitingForDockerDesktop() const { return m_waitingForDocker; }
    bool logExpanded() const { return m_logExpanded; }
    RowListModel* steps() { return &m_stepRows; }
    const QList<InstallStepRow>& stepList() const { return m_stepRows.rows(); }
    double fraction() const;
    QString percentText() const;
    RowListModel* log() { return &m_logRows; }
    int eventCount() const { return int(m_events.size()); }
    QString logToggleText() const;

    Q_INVOKABLE void toggleLog();
    // The Cancel button: asks for confirmation, then cancels the operation once.
    Q_INVOKABLE void requestCancel();
    Q_INVOKABLE void revealDockerDesktop();

Q_SIGNALS:
    void changed();
    // The view closes its dialog with this answer (after a success, without user action).
    void closeRequested(bool result);

private:
    void onEvent(const ToolInstallProgress& event);
    void onStreamEnded(std::exception_ptr error);
    void endRunningSteps();
    // The rows follow the steps and events, then the view hears `changed`.
    void publish();
    QCoro::Task<> confirmAndCancel();
    QCoro::Task<> showDockerDesktopDialog();
    void closeDockerDesktopDialog();

    UiShell& m_shell;
    std::shared_ptr<DockerDesktopServices> m_dockerDesktop;
    QString m_title;
    ToolInstallSession m_session;
    QList<ToolInstallProgress> m_events;
    QList<InstallProgressStep> m_steps;
    QString m_endMessage;
    bool m_finished = false;
    bool m_succeeded = false;
    bool m_logExpanded = false;
    bool m_cancelRequested = false;
    bool m_confirming = false;
    bool m_waitingForDocker = false;
    bool m_dockerShown = false;
    bool m_dockerClosed = false;
    GadgetListModel<InstallStepRow> m_stepRows;
    GadgetListModel<InstallLogRow> m_logRows;
    // The Docker Desktop dialog's controller while it is open, and how many dialogs were open
    // with it on top.
    QPointer<QObject> m_dockerDialog;
    int m_dockerDialogDepth = 0;
};
