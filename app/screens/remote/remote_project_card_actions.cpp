/*
 * Builds the project cards and carries out their buttons. A refresh joins the host's snapshot with
 * the code-server instances and the session's icons, and hands the finished rows to the list
 * model. A click brings only a slug, so project and state are looked up afresh before a start,
 * stop or open. Starting and stopping are coroutines that may outlast this object, so they check a
 * guarded pointer after waiting for a service and end by emitting the change signal.
 */
#include "screens/remote/remote_project_card_actions.h"

#include "core/fk_logger.h"
#include "generated/localizations/localization_scope.h"
#include "screens/common/remote_development_section_host.h"
#include "screens/remote/remote_project_cards.h"
#include "services/computer/developer_computer_service.h"
#include "services/tools/project_tool_requirements.h"
#include "shell/guarded_task.h"
#include "shell/media_source.h"
#include "shell/message_bar_host.h"
#include "shell/ui_shell.h"

#include <QRegularExpression>

// The refresh casts one enum to the other by number. These checks turn a reordering on either side
// into a build error instead of a card with the wrong button.
static_assert(int(RemoteCardAction::Action::Clone) == int(remote_cards::CardAction::clone) &&
              int(RemoteCardAction::Action::Stop) == int(remote_cards::CardAction::stop) &&
              int(RemoteCardAction::Action::Starting) == int(remote_cards::CardAction::starting) &&
              int(RemoteCardAction::Action::Start) == int(remote_cards::CardAction::start));

namespace {

// Fetched at each use instead of being kept, so a text comes from the catalogue that is current at
// that moment.
const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }

// Two parts give their first letters, one part gives its first two: "my-app" becomes "MA" and
// "Portal" becomes "PO". Parts after the second are ignored.
QString initialsOf(const WorkspaceProject& project) {
    // The slug steps in only for a blank name. A name without any ASCII letter or digit does not
    // fall back to it and ends with empty initials.
    const QString source = project.name.trimmed().isEmpty() ? project.slug : project.name;
    static const QRegularExpression separators(QStringLiteral("[^A-Za-z0-9]+"));
    const QStringList parts = source.split(separators, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    const QString initials =
        parts.size() == 1 ? parts.first().left(2) : parts.at(0).left(1) + parts.at(1).left(1);
    return initials.toUpper();
}

// Each id's icon as its first backend entry names it; built once per card list, as a search
// per card grows with the square of the organization's size.
QHash<QString, QString> iconsById(const RemoteDevelopmentSectionServices& services) {
    // For entries (a, x), (b, y), (a, z) the backward walk inserts z, y, then x, and the last
    // insert for a overwrites z with x. A first entry without an icon likewise leaves its id with
    // an empty string, even if a later one has an icon.
    QHash<QString, QString> icons;
    const QList<UserProject> projects = services.sessionProjects();
    icons.reserve(projects.size());
    // From the end, so that the first entry of an id is the one kept.
    for (qsizetype i = projects.size() - 1; i >= 0; --i)
        icons.insert(projects.at(i).id, projects.at(i).iconUrl.value_or(QString()).trimmed());
    return icons;
}

QString iconUrlOf(const WorkspaceProject& project, const QString& backendUrl,
                  const QHash<QString, QString>& icons) {
    // A project the session does not list yields an empty string here, the same as one listed
    // without an icon, and neither is resolved against the backend.
    const QString icon = icons.value(project.id);
    return icon.isEmpty() ? QString() : backendMediaSource(icon, backendUrl).toString();
}

} // namespace

// The slug is the key by which the list model identifies a row, so it has to be unique among the
// cards.
RemoteProjectCardActions::RemoteProjectCardActions(std::shared_ptr<RemoteDevelopmentSectionServices> services,
                                                   UiShell& shell,
                                                   const QPointer<RemoteDevelopmentSectionHost>& host,
                                                   QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_shell(shell), m_host(host),
      m_cards(this, [](const RemoteProjectCardRow& card) { return card.slug; }) {}

RemoteProjectCardActions::~RemoteProjectCardActions() = default;

// Empty both when the host is gone and when it has no snapshot; callers treat the two alike.
std::optional<DeveloperWorkspaceSnapshot> RemoteProjectCardActions::snapshot() const {
    return m_host ? m_host->currentSnapshot() : std::nullopt;
}

void RemoteProjectCardActions::showMessage(const QString& text) { m_shell.messageBars().show(text); }

// Has to choose among duplicates as the hash in refreshCards does, where a later insert
// overwrites; otherwise a button could act on another instance than its card shows.
std::optional<CodeServerInstance> RemoteProjectCardActions::instanceFor(const QString& slug) const {
    std::optional<CodeServerInstance> found;
    // A later instance of the same slug replaces an earlier one.
    for (const CodeServerInstance& instance : m_services->codeServerInstances())
        if (instance.projectSlug == slug)
            found = instance;
    return found;
}

std::optional<WorkspaceProject> RemoteProjectCardActions::projectBySlug(const QString& slug) const {
    const auto current = snapshot();
    if (!current)
        return std::nullopt;
    for (const WorkspaceProject& project : current->projects)
        if (project.slug == slug)
            return project;
    return std::nullopt;
}

// Recomputes every row. Without a snapshot the list stays empty, and setting it clears the cards.
void RemoteProjectCardActions::refreshCards() {
    QList<RemoteProjectCardRow> cards;
    if (const auto current = snapshot()) {
        QHash<QString, CodeServerInstance> bySlug;
        for (const CodeServerInstance& instance : m_services->codeServerInstances())
            bySlug.insert(instance.projectSlug, instance);
        const QHash<QString, QString> icons = iconsById(*m_services);
        const QString backendUrl = m_services->backendUrl();
        for (const WorkspaceProject& project : current->projects) {
            // A project without an instance must reach cardState as an empty optional; value()
            // alone would give a default-constructed instance that looks like a real one.
            const std::optional<CodeServerInstance> instance =
                bySlug.contains(project.slug) ? std::optional(bySlug.value(project.slug)) : std::nullopt;
            const remote_cards::CardState state =
                remote_cards::cardState(instance, remote_cards::projectNeedsClone(project));
            const QString subtitle =
                state.offersClone ? texts().local_remote_project_not_cloned() : project.description.trimmed();
            cards.append({project.slug, project.name, subtitle, state.offersClone,
                          iconUrlOf(project, backendUrl, icons), initialsOf(project),
                          static_cast<RemoteCardAction::Action>(state.action), state.canOpen});
        }
    }
    m_cards.setRows(std::move(cards));
}

// The state is computed again from current data with the same function as the card, so a click on
// an outdated card does what fits now. An unknown slug is ignored.
void RemoteProjectCardActions::runCardAction(const QString& slug) {
    const std::optional<WorkspaceProject> project = projectBySlug(slug);
    if (!project)
        return;
    const remote_cards::CardState state =
        remote_cards::cardState(instanceFor(slug), remote_cards::projectNeedsClone(*project));
    switch (state.action) {
    case remote_cards::CardAction::clone:
    case remote_cards::CardAction::start:
        // Clone and start share one flow. The project is captured by value, since a new snapshot
        // may replace the list it came from while the flow runs.
        startGuarded(this, m_shell, QStringLiteral("[RemoteDevelopment] Starting a project's code server"),
                     [this, project = *project] { return startProjectCodeServer(project); });
        break;
    case remote_cards::CardAction::stop:
        startGuarded(this, m_shell, QStringLiteral("[RemoteDevelopment] Stopping a project's code server"),
                     [this, project = *project] { return stopProjectCodeServer(project); });
        break;
    // A start is already under way, so a further click does nothing.
    case remote_cards::CardAction::starting:
        break;
    }
}

void RemoteProjectCardActions::openCodeServer(const QString& slug) {
    const std::optional<WorkspaceProject> project = projectBySlug(slug);
    const std::optional<CodeServerInstance> instance = instanceFor(slug);
    if (!project || !instance || !m_host)
        return;
    // An instance that has no address yet is passed over silently, whereas an address of the wrong
    // kind gets a message.
    const QString address = instance->url.trimmed();
    if (address.isEmpty())
        return;
    const QUrl url(address);
    // The address comes from the command-line tool's report: only web pages go to the browser.
    if (!remote_cards::isBrowserUrl(url)) {
        showMessage(texts().local_snackbar_open_failed(project->name));
        return;
    }
    m_host->openUrl(url, project->name);
}

// Checks the required tools first, then starts the code-server, and only after that passes the
// snapshot on. The project is a by-value parameter, so it lives in the coroutine frame across the
// waits.
QCoro::Task<> RemoteProjectCardActions::startProjectCodeServer(WorkspaceProject project) {
    QPointer<RemoteProjectCardActions> self(this);
    // A local share keeps the services reachable after the waits, even if this object and its
    // member are gone by then.
    const std::shared_ptr<RemoteDevelopmentSectionServices> services = m_services;
    const std::optional<DeveloperWorkspaceSnapshot> current = snapshot();
    if (!current)
        co_return;
    QList<DeveloperToolStatus> missing =
        ProjectToolRequirements::missingRemoteDevelopmentToolsForProject(*current, project);
    // This direct check outranks the snapshot's tool list for code-server. If the list lacks git
    // and code-server and the check says installed, only git remains and is reported.
    const bool installed = co_await services->isCodeServerInstalled();
    if (!self)
        co_return;
    if (installed)
        missing.removeIf(
            [](const DeveloperToolStatus& tool) { return tool.executable == QLatin1String("code-server"); });
    // Any tool still missing ends the flow here: nothing is started and no change is signalled.
    // Without a host the list is not shown.
    if (!missing.isEmpty()) {
        if (m_host)
            co_await m_host->showMissingTools(project, missing);
        co_return;
    }
    // The exception is kept so that it can be reported below, after the check that this object
    // still exists; showing a message needs the shell reference held here.
    std::exception_ptr failure;
    try {
        co_await services->startCodeServer(project.id, project.slug);
        // Reached only after a successful start. It uses the snapshot taken at the beginning, and
        // an exception from it is reported like a failed start.
        services->followSnapshot(*current);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        showMessage(QStringLiteral("Code-Server konnte nicht gestartet werden: ") +
                    DeveloperComputerService::formatRemoteDevBackendError(failure));
    // Emitted after failure as well as success, so that listeners read the actual state again.
    Q_EMIT changed();
}

// Needs neither a snapshot nor a tool check, so a code-server can be stopped even when its tools
// are reported missing.
QCoro::Task<> RemoteProjectCardActions::stopProjectCodeServer(WorkspaceProject project) {
    QPointer<RemoteProjectCardActions> self(this);
    std::exception_ptr failure;
    try {
        co_await m_services->stopCodeServer(project.id, project.slug);
    } catch (...) {
        failure = std::current_exception();
    }
    // The wait may have outlasted this object; past this point members and the signal are used, so
    // the flow has to end here if it is gone.
    if (!self)
        co_return;
    // Mirrors the start: without it a refused stop would leave the user guessing.
    if (failure)
        showMessage(QStringLiteral("Code-Server konnte nicht gestoppt werden: ") +
                    DeveloperComputerService::formatRemoteDevBackendError(failure));
    Q_EMIT changed();
}
