#pragma once

#include "models/developer_tool_status.h"
#include "models/tool_install_session.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

enum class ToolInstallTaskStatus { queued, running, success, failure, cancelled };

// The bare value name ("failure"), as the debug report prints it.
QString toolInstallTaskStatusName(ToolInstallTaskStatus status);
// "ToolInstallTaskStatus.<value>".
QString textForm(ToolInstallTaskStatus status);

// One line of a job's log: a progress event's message and state, or the queue's error entry.
struct ToolInstallLogEntry {
    QString message;
    DeveloperToolInstallState state = DeveloperToolInstallState::running;
    QDateTime time;

    friend bool operator==(const ToolInstallLogEntry&, const ToolInstallLogEntry&) = default;
};

// One job of the install queue. The queue changes it; the user interface observes it through
// `changed()` and may only mark its end as reported (`finishHandled`). Shared by reference.
class ToolInstallTask : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT FINAL)
    Q_PROPERTY(QString executable READ executable CONSTANT FINAL)
    Q_PROPERTY(bool uninstall READ uninstall CONSTANT FINAL)
    Q_PROPERTY(int status READ statusValue NOTIFY changed FINAL)
    Q_PROPERTY(bool finished READ isFinished NOTIFY changed FINAL)
    Q_PROPERTY(QString lastMessage READ lastMessageText NOTIFY changed FINAL)
    Q_PROPERTY(QString debugReportPath READ debugReportPathText NOTIFY changed FINAL)
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY changed FINAL)
    Q_PROPERTY(bool finishHandled READ finishHandled WRITE setFinishHandled NOTIFY changed FINAL)
public:
    using SessionFactory = std::function<ToolInstallSession()>;

    ToolInstallTask(DeveloperToolStatus tool, QString name, SessionFactory createSession, bool uninstall,
                    QObject* parent = nullptr);

    const DeveloperToolStatus& tool() const { return m_tool; }
    QString executable() const { return m_tool.executable; }
    QString name() const { return m_name; }
    bool uninstall() const { return m_uninstall; }
    const SessionFactory& createSession() const { return m_createSession; }
    const QList<ToolInstallLogEntry>& log() const { return m_log; }
    const std::optional<QString>& actionTag() const { return m_actionTag; }
    const std::optional<QString>& debugReportPath() const { return m_debugReportPath; }
    ToolInstallTaskStatus status() const { return m_status; }
    const std::optional<QDateTime>& startedAt() const { return m_startedAt; }
    const std::optional<QDateTime>& finishedAt() const { return m_finishedAt; }
    // The running session's cancel; none before the run, after it, and for sessions that
    // cannot be stopped.
    const std::function<void()>& cancel() const { return m_cancel; }
    bool canCancel() const {
        return status() == ToolInstallTaskStatus::queued || static_cast<bool>(m_cancel);
    }

    // Set by the user interface once it has reported the job's end; the queue never reads it.
    bool finishHandled() const { return m_finishHandled; }
    void setFinishHandled(bool handled);

    // Neither queued nor running.
    bool isFinished() const;
    std::optional<QString> lastMessage() const;
    // Stores the path of the job's debug report and notifies, unless it is already the path.
    void attachDebugReport(const QString& path);

Q_SIGNALS:
    void changed();

private:
    friend class ToolInstallQueueService;

    void _setStatus(ToolInstallTaskStatus status);
    void _appendLog(const ToolInstallProgress& event, const QDateTime& time);

    int statusValue() const { return static_cast<int>(m_status); }
    QString lastMessageText() const { return lastMessage().value_or(QString()); }
    QString debugReportPathText() const { return m_debugReportPath.value_or(QString()); }

    DeveloperToolStatus m_tool;
    QString m_name;
    bool m_uninstall = false;
    SessionFactory m_createSession;
    QList<ToolInstallLogEntry> m_log;
    bool m_finishHandled = false;
    std::optional<QString> m_actionTag;
    std::optional<QString> m_debugReportPath;
    ToolInstallTaskStatus m_status = ToolInstallTaskStatus::queued;
    std::optional<QDateTime> m_startedAt;
    std::optional<QDateTime> m_finishedAt;
    std::function<void()> m_cancel;
};
