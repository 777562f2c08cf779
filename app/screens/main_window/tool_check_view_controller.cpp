/*
 * Runs the tool check and turns its event stream into rows, counters and a single handover to the
 * host. start() opens a stream, handleProgress() replaces the shown state with each event, and the
 * final event starts a timer whose timeout calls complete(). A stream that stops before that goes
 * to handleEnd(), which marks the check interrupted and so enables recheck() and
 * continueWithCheckedTools().
 */
#include "tool_check_view_controller.h"

#include "core/fk_logger.h"
#include "generated/localizations/localization_scope.h"
#include "screens/common/dev_setup_rules.h"

namespace {

const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }

// Missing and unavailable count as finished too: the check has an answer for the tool, even if not
// a good one.
bool isFinished(ToolCheckItemStatus status) {
    return status != ToolCheckItemStatus::pending && status != ToolCheckItemStatus::checking;
}

QString statusLabel(ToolCheckItemStatus status) {
    switch (status) {
    case ToolCheckItemStatus::pending:
        return texts().local_tool_check_status_pending();
    case ToolCheckItemStatus::checking:
        return texts().local_tool_check_status_checking();
    case ToolCheckItemStatus::installed:
        return texts().local_tool_check_status_installed();
    case ToolCheckItemStatus::updateAvailable:
        return texts().local_tool_check_status_update_available();
    case ToolCheckItemStatus::missing:
        return texts().local_tool_check_status_missing();
    case ToolCheckItemStatus::unavailable:
        return texts().local_tool_status_not_available();
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new status lacks a label.
    return {};
}

} // namespace

// Rows are keyed by executable. The timer is set up before start(), so it is ready for the final
// event however soon that comes.
ToolCheckViewController::ToolCheckViewController(ToolCheckHost& host, QObject* parent)
    : QObject(parent), m_host(host),
      m_rows(this, [](const ToolCheckViewRow& row) { return row.executable; }) {
    m_completionTimer.setSingleShot(true);
    m_completionTimer.setInterval(completionDelay);
    start();
}

void ToolCheckViewController::restart() {
    // A finished check may still be waiting out its delay; without the stop, its old tools would
    // be handed over during the new check.
    m_completionTimer.stop();
    m_completing = false;
    start();
}

void ToolCheckViewController::start() {
    // Each start takes a new number and the callbacks keep theirs. After a restart m_run goes from
    // 1 to 2, so a late event of run 1 fails the comparison and cannot overwrite the new rows.
    const int run = ++m_run;
    m_items.clear();
    m_rows.setRows({});
    m_done = false;
    m_interrupted = false;
    Q_EMIT changed();
    try {
        EventStream<ToolCheckProgress> stream = m_host.inspectToolsWithProgress();
        stream.listen(
            [this, run](const ToolCheckProgress& progress) {
                if (run == m_run)
                    handleProgress(progress);
            },
            [this, run](std::exception_ptr error) {
                if (run == m_run)
                    handleEnd(error);
            },
            this);
    } catch (...) {
        // A failure to open the stream takes the same way as one within it, so the user gets the
        // interrupted state and not an exception.
        handleEnd(std::current_exception());
    }
}

void ToolCheckViewController::handleProgress(const ToolCheckProgress& progress) {
    m_items = progress.items;
    QList<ToolCheckViewRow> rows;
    rows.reserve(m_items.size());
    for (const ToolCheckItem& item : m_items) {
        rows.append({item.name, item.executable,
                     dev_setup::toolAssetPathForExecutable(item.executable).value_or(QString()),
                     ToolCheckStatus::of(item.status), statusLabel(item.status)});
    }
    m_rows.setRows(std::move(rows));
    // Set before the stream closes, so that handleEnd() can tell a normal end from an early one.
    m_done = progress.done;
    Q_EMIT changed();
    if (!progress.done)
        return;
    const QList<DeveloperToolStatus> tools = progress.completedTools();
    // Drops the connection of an earlier final event, which would otherwise fire as well with its
    // older tools. Starting again also restarts the delay: with final events at 0 and 300 ms, the
    // handover comes at 1000 ms with the second list.
    m_completionTimer.disconnect();
    connect(&m_completionTimer, &QTimer::timeout, this, [this, tools] { complete(tools); });
    m_completionTimer.start();
}

// A null error means the stream closed without failing. Once the final event has arrived, either
// kind of end is ignored; before it, both leave the rows as they stand.
void ToolCheckViewController::handleEnd(std::exception_ptr error) {
    if (m_done)
        return;
    if (error)
        FkLogger::error(QStringLiteral("[ToolCheck] The tool check ended with an error"), error);
    else
        FkLogger::warning(QStringLiteral("[ToolCheck] The tool check ended without its final result"));
    m_interrupted = true;
    Q_EMIT changed();
}

void ToolCheckViewController::recheck() {
    if (m_interrupted)
        start();
}

void ToolCheckViewController::continueWithCheckedTools() {
    if (!m_interrupted)
        return;
    QList<DeveloperToolStatus> tools;
    // Only tools with a result are handed over: if five were listed and three have one, the host
    // gets three. The list may be empty.
    for (const ToolCheckItem& item : m_items) {
        if (item.result)
            tools.append(*item.result);
    }
    complete(tools);
}

void ToolCheckViewController::complete(QList<DeveloperToolStatus> tools) {
    // At most once per check.
    if (m_completing)
        return;
    // Set before the host is called, so a call that comes back here from within
    // completeToolCheck() stops at the guard. restart() clears it.
    m_completing = true;
    m_host.completeToolCheck(std::move(tools));
}

// With one tool installed, one missing, one checking and one pending this gives 2, against a
// total() of 4.
int ToolCheckViewController::completed() const {
    int count = 0;
    for (const ToolCheckItem& item : m_items)
        count += isFinished(item.status) ? 1 : 0;
    return count;
}

QString ToolCheckViewController::progressText() const {
    return texts().local_tool_check_progress(completed(), total());
}
