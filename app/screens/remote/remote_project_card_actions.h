#pragma once

#include "models/code_server_instance.h"
#include "models/developer_workspace_snapshot.h"
#include "models/workspace_project.h"
#include "screens/remote/remote_development_section_services.h"
#include "shell/row_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class RemoteDevelopmentSectionHost;
class UiShell;

// A card's one action button as the view compares it: capitalised twins of
// remote_cards::CardAction, same numbers.
namespace RemoteCardAction {
Q_NAMESPACE
QML_ELEMENT
enum class Action { Clone, Stop, Starting, Start };
Q_ENUM_NS(Action)
} // namespace RemoteCardAction

// One project's card as the grid shows it.
struct RemoteProjectCardRow {
    Q_GADGET
    Q_PROPERTY(QString slug MEMBER slug FINAL)
    Q_PROPERTY(QString name MEMBER name FINAL)
    Q_PROPERTY(QString subtitle MEMBER subtitle FINAL)
    Q_PROPERTY(bool subtitleWarning MEMBER subtitleWarning FINAL)
    Q_PROPERTY(QString iconUrl MEMBER iconUrl FINAL)
    Q_PROPERTY(QString initials MEMBER initials FINAL)
    Q_PROPERTY(RemoteCardAction::Action action MEMBER action FINAL)
    Q_PROPERTY(bool canOpen MEMBER canOpen FINAL)

public:
    QString slug;
    QString name;
    QString subtitle;
    bool subtitleWarning = false;
    QString iconUrl;
    QString initials;
    RemoteCardAction::Action action = RemoteCardAction::Action::Start;
    bool canOpen = false;

    bool operator==(const RemoteProjectCardRow&) const = default;
};

// The project cards of the remote development section: their rows and their code-server actions.
// Start and stop run while the card stays usable; the card follows the instance list the
// command-line tool reports.
class RemoteProjectCardActions : public QObject {
    Q_OBJECT
public:
    // `host` is the section's own, followed as it changes.
    RemoteProjectCardActions(std::shared_ptr<RemoteDevelopmentSectionServices> services, UiShell& shell,
                             const QPointer<RemoteDevelopmentSectionHost>& host, QObject* parent = nullptr);
    ~RemoteProjectCardActions() override;

    RowListModel* cards() { return &m_cards; }
    const QList<RemoteProjectCardRow>& cardList() const { return m_cards.rows(); }
    // One card per project of the snapshot; only the cards that changed tell their views.
    void refreshCards();
    // The card's action button: clone or start, or stop.
    void runCardAction(const QString& slug);
    void openCodeServer(const QString& slug);

    // The flows, awaitable for tests.
    QCoro::Task<> startProjectCodeServer(WorkspaceProject project);
    QCoro::Task<> stopProjectCodeServer(WorkspaceProject project);

Q_SIGNALS:
    // A start or stop ended: what the section shows may have changed.
    void changed();

private:
    std::optional<DeveloperWorkspaceSnapshot> snapshot() const;
    std::optional<WorkspaceProject> projectBySlug(const QString& slug) const;
    std::optional<CodeServerInstance> instanceFor(const QString& slug) const;
    void showMessage(const QString& text);

    // Shared with the flows still running, which may outlive the section.
    std::shared_ptr<RemoteDevelopmentSectionServices> m_services;
    UiShell& m_shell;
    const QPointer<RemoteDevelopmentSectionHost>& m_host;
    GadgetListModel<RemoteProjectCardRow> m_cards;
};
