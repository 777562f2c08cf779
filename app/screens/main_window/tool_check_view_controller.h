#pragma once

#include "models/tool_check_progress.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <chrono>

class MainScaffoldController;

// The first-run tool check: every catalogue tool checked with row-by-row progress. 700 ms after
// the final event the main window takes the statuses (and runs the command-line tool and git
// steps). A check whose stream ends without its final event keeps what it has and offers to
// check again or to go on with the tools checked so far, so the user is never held here.
class ToolCheckViewController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MainScaffoldController* scaffold READ scaffold WRITE setScaffold NOTIFY scaffoldChanged)
    // name, executable, status ("pending", "checking", "installed", "updateAvailable",
    // "missing", "unavailable"), label.
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(bool done READ isDone NOTIFY changed)
    Q_PROPERTY(bool interrupted READ isInterrupted NOTIFY changed)
    Q_PROPERTY(int completed READ completed NOTIFY changed)
    Q_PROPERTY(int total READ total NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds completionDelay{700};

    explicit ToolCheckViewController(QObject* parent = nullptr);

    MainScaffoldController* scaffold() const { return m_scaffold; }
    // The check starts once the window is known.
    void setScaffold(MainScaffoldController* scaffold);

    QVariantList items() const;
    bool isDone() const { return m_done; }
    bool isInterrupted() const { return m_interrupted; }
    int completed() const;
    int total() const { return int(m_items.size()); }
    QString progressText() const;

    // After an interrupted check: a new check, or the tools checked so far handed over.
    Q_INVOKABLE void recheck();
    Q_INVOKABLE void continueWithCheckedTools();

Q_SIGNALS:
    void scaffoldChanged();
    void changed();

private:
    void start();
    void handleProgress(const ToolCheckProgress& progress);
    void handleEnd(std::exception_ptr error);
    void complete(QList<DeveloperToolStatus> tools);

    QPointer<MainScaffoldController> m_scaffold;
    QList<ToolCheckItem> m_items;
    bool m_done = false;
    bool m_interrupted = false;
    bool m_completing = false;
    // Tells events of an abandoned check from the current one's.
    int m_run = 0;
    QTimer m_completionTimer;
};
