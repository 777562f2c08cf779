#include "services/install/tool_install_task.h"

QString toolInstallTaskStatusName(ToolInstallTaskStatus status) {
    switch (status) {
    case ToolInstallTaskStatus::queued:
        return QStringLiteral("queued");
    case ToolInstallTaskStatus::running:
        return QStringLiteral("running");
    case ToolInstallTaskStatus::success:
        return QStringLiteral("success");
    case ToolInstallTaskStatus::failure:
        return QStringLiteral("failure");
    case ToolInstallTaskStatus::cancelled:
        return QStringLiteral("cancelled");
    }
    return {};
}

QString textForm(ToolInstallTaskStatus status) {
    return QStringLiteral("ToolInstallTaskStatus.") + toolInstallTaskStatusName(status);
}

ToolInstallTask::ToolInstallTask(DeveloperToolStatus tool, QString name, SessionFactory createSession,
                                 bool uninstall, QObject* parent)
    : QObject(parent), m_tool(std::move(tool)), m_name(std::move(name)), m_uninstall(uninstall),
      m_createSession(std::move(createSession)) {}

void ToolInstallTask::setFinishHandled(bool handled) {
    if (m_finishHandled == handled)
        return;
    m_finishHandled = handled;
    Q_EMIT changed();
}

bool ToolInstallTask::isFinished() const {
    return m_status != ToolInstallTaskStatus::queued && m_status != ToolInstallTaskStatus::running;
}

std::optional<QString> ToolInstallTask::lastMessage() const {
    if (m_log.isEmpty())
        return std::nullopt;
    return m_log.last().message;
}

void ToolInstallTask::attachDebugReport(const QString& path) {
    if (m_debugReportPath == path)
        return;
    m_debugReportPath = path;
    Q_EMIT changed();
}

void ToolInstallTask::_setStatus(ToolInstallTaskStatus status) {
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT changed();
}

void ToolInstallTask::_appendLog(const ToolInstallProgress& event, const QDateTime& time) {
    m_log.append({event.message, event.state, time});
    m_actionTag = event.actionTag;
    Q_EMIT changed();
}
