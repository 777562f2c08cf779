#pragma once

#include "models/tool_check_progress.h"
#include "screens/main_window/tool_check_host.h"
#include "shell/row_list_model.h"

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <chrono>

// A row's status as the view compares it: capitalised twins of ToolCheckItemStatus, same numbers.
namespace ToolCheckStatus {
Q_NAMESPACE
QML_ELEMENT
enum class Status { Pending, Checking, Installed, UpdateAvailable, Missing, Unavailable };
Q_ENUM_NS(Status)
inline Status of(ToolCheckItemStatus status) { return static_cast<Status>(status); }
} // namespace ToolCheckStatus

static_assert(int(ToolCheckStatus::Status::Pending) == int(ToolCheckItemStatus::pending) &&
              int(ToolCheckStatus::Status::Checking) == int(ToolCheckItemStatus::checking) &&
              int(ToolCheckStatus::Status::Installed) == int(ToolCheckItemStatus::installed) &&
              int(ToolCheckStatus::Status::UpdateAvailable) == int(ToolCheckItemStatus::updateAvailable) &&
              int(ToolCheckStatus::Status::Missing) == int(ToolCheckItemStatus::missing) &&
              int(ToolCheckStatus::Status::Unavailable) == int(ToolCheckItemStatus::unavailable));

// One tool of the check as its row shows it.
struct ToolCheckViewRow {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name FINAL)
    Q_PROPERTY(QString executable MEMBER executable FINAL)
    // The tool's own picture; empty for a tool without one.
    Q_PROPERTY(QString picture MEMBER picture FINAL)
    Q_PROPERTY(ToolCheckStatus::Status status MEMBER status FINAL)
    Q_PROPERTY(QString label MEMBER label FINAL)

public:
    QString name;
    QString executable;
    QString picture;
    ToolCheckStatus::Status status = ToolCheckStatus::Status::Pending;
    QString label;

    bool operator==(const ToolCheckViewRow&) const = default;
};

// The first-run tool check: every catalogue tool checked with row-by-row progress. 700 ms after
// the final event the main window takes the statuses (and runs the command-line tool and git
// steps). A check whose stream ends without its final event keeps what it has and offers to
// check again or to go on with the tools checked so far, so the user is never held here. The
// main window makes it when the check is first shown, and starts it anew for each later check.
class ToolCheckViewController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // One row per tool; a progress event changes only the rows of the tools it moved.
    Q_PROPERTY(RowListModel* items READ items CONSTANT FINAL)
    Q_PROPERTY(bool done READ isDone NOTIFY changed FINAL)
    Q_PROPERTY(bool interrupted READ isInterrupted NOTIFY changed FINAL)
    Q_PROPERTY(int completed READ completed NOTIFY changed FINAL)
    Q_PROPERTY(int total READ total NOTIFY changed FINAL)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed FINAL)

public:
    static constexpr std::chrono::milliseconds completionDelay{700};

    // The check starts at once.
    explicit ToolCheckViewController(ToolCheckHost& host, QObject* parent = nullptr);

    // A new check, whatever the last one came to.
    void restart();

    RowListModel* items() { return &m_rows; }
    bool isDone() const { return m_done; }
    bool isInterrupted() const { return m_interrupted; }
    int completed() const;
    int total() const { return int(m_items.size()); }
    QString progressText() const;

    // After an interrupted check: a new check, or the tools checked so far handed over.
    Q_INVOKABLE void recheck();
    Q_INVOKABLE void continueWithCheckedTools();

Q_SIGNALS:
    void changed();

private:
    void start();
    void handleProgress(const ToolCheckProgress& progress);
    void handleEnd(std::exception_ptr error);
    void complete(QList<DeveloperToolStatus> tools);

    ToolCheckHost& m_host;
    QList<ToolCheckItem> m_items;
    GadgetListModel<ToolCheckViewRow> m_rows;
    bool m_done = false;
    bool m_interrupted = false;
    bool m_completing = false;
    // Tells events of an abandoned check from the current one's.
    int m_run = 0;
    QTimer m_completionTimer;
};
