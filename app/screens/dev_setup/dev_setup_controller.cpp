/*
 * Turns the host's workspace snapshot into sections of tool cards and carries out what the user
 * does on them. A change of the host, the queue or the language runs refresh(), which rebuilds the
 * rows through build() and cardFor(), and then emits changed. Actions look up the tool by its
 * executable in the current snapshot, then run as guarded tasks that open a dialog or put an
 * install in the queue. Since these tasks can outlast the controller, code after an await tests a
 * QPointer before it touches members.
 */
#include "screens/dev_setup/dev_setup_controller.h"

#include "core/fk_logger.h"
#include "generated/localizations/localization_scope.h"
#include "l10n/local_client_messages.h"
#include "screens/common/dev_setup_rules.h"
#include "services/install/tool_install_queue_service.h"
#include "services/tools/tool_platform_availability.h"
#include "shell/dialog_presenter.h"
#include "shell/guarded_task.h"
#include "shell/message_bar_host.h"
#include "shell/ui_shell.h"

namespace {

// Fetched anew at each call, so the text is in the language that is current at that moment.
const AppLocalizations& texts() { return LocalizationScope::instance()->catalogue(); }

// The picture's tint: success for a tool that is there and fine, warning when it needs
// attention, secondary for everything else.
StatusTint::Tint pictureTint(const DeveloperToolStatus& tool) {
    // An available update counts as "there" even when installed is false, so such a tool is tinted
    // as success or warning and not as secondary.
    if (tool.installed || tool.hasUpdateAvailable())
        return tool.needsAttention ? StatusTint::Tint::Warning : StatusTint::Tint::Success;
    return StatusTint::Tint::Secondary;
}

} // namespace

// Sections are keyed by their category id, the cards inside them by executable, so both must be
// unique within their list.
DevSetupController::DevSetupController(std::unique_ptr<DevSetupServices> services, UiShell& shell,
                                       DevSetupHost& host, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_host(&host), m_shell(shell),
      m_sections(this, [](const DevSetupCategoryRow& row) { return row.id; }) {
    // Made in the body because the dialogs borrow *m_services, which the initializers have filled
    // by now; the dialogs must not be used once the services are gone.
    m_dialogs = std::make_unique<DevSetupDialogs>(*m_services, m_host, m_shell);
    // The rows follow first, so that whoever hears `changed` reads them current.
    connect(m_host, &DevSetupHost::changed, this, &DevSetupController::refresh);
    // Queue changes matter to the rows too, as a card's footer and label come from the tool's
    // active install task.
    connect(&m_services->queue(), &ToolInstallQueueService::changed, this, &DevSetupController::refresh);
    // The rows hold finished strings, so a language change shows only after they have been built
    // again.
    connect(LocalizationScope::instance(), &LocalizationScope::languageChanged, this,
            &DevSetupController::refresh);
    connect(m_host, &DevSetupHost::changed, this, &DevSetupController::changed);
    connect(&m_services->queue(), &ToolInstallQueueService::changed, this, &DevSetupController::changed);
    connect(LocalizationScope::instance(), &LocalizationScope::languageChanged, this,
            &DevSetupController::changed);
    // First fill, made without emitting changed, as nobody can be connected to this object yet.
    refresh();
}

DevSetupController::~DevSetupController() = default;

// Gives a copy, so the result stays usable across an await even when the host replaces its
// snapshot meanwhile. No host, no snapshot and an unknown executable all give nullopt.
std::optional<DeveloperToolStatus> DevSetupController::toolFor(const QString& executable) const {
    const auto snapshot = m_host ? m_host->currentSnapshot() : std::nullopt;
    if (!snapshot)
        return std::nullopt;
    for (const DeveloperToolStatus& tool : snapshot->tools)
        if (tool.executable == executable)
            return tool;
    return std::nullopt;
}

// A null result means that no install is active for the tool, and cardFor then goes on to its
// other footers.
DevSetupController::TaskPtr DevSetupController::installTaskFor(const QString& executable) const {
    return m_services ? m_services->queue().activeTaskFor(executable) : nullptr;
}

// Runs the whole build again and joins the sections' tools, so the list has the same platform and
// project filtering and the same order as the cards.
QList<DeveloperToolStatus> DevSetupController::shownTools() const {
    QList<DeveloperToolStatus> shown;
    for (const Built& built : build())
        shown.append(built.section.tools);
    return shown;
}

// Searches the rows on show and not m_cards, so a category that has dropped out gives null even
// though its card list may still be kept. The cast undoes the conversion made when refresh()
// stored the pointer in the row.
const GadgetListModel<DevSetupToolCardRow>* DevSetupController::cardsOf(const QString& categoryId) const {
    for (const DevSetupCategoryRow& row : m_sections.rows())
        if (row.id == categoryId)
            return static_cast<const GadgetListModel<DevSetupToolCardRow>*>(row.tools);
    return nullptr;
}

// Computes sections and cards from the current state without changing any member, so refresh() and
// shownTools() can share it. Without a snapshot the result is empty.
QList<DevSetupController::Built> DevSetupController::build() const {
    const auto snapshot = m_host ? m_host->currentSnapshot() : std::nullopt;
    if (!snapshot)
        return {};
    const std::optional<QString> filter = m_host->projectFilter();
    const QSet<QString> verifying = m_host->verifyingExecutables();
    // Captures by reference, so it must not be kept after this function returns. It is handed to
    // categorySections, which applies the project filter through it.
    auto narrow = [&](QList<DeveloperToolStatus> tools) {
        return dev_setup::filterTools(*snapshot, filter, std::move(tools));
    };
    QList<Built> result;
    for (auto& section :
         dev_setup::categorySections(texts(), omitToolsHiddenOnPlatform(snapshot->tools), narrow)) {
        QList<DevSetupToolCardRow> cards;
        cards.reserve(section.tools.size());
        for (const DeveloperToolStatus& tool : section.tools)
            cards.append(cardFor(tool, verifying));
        // The section may be moved only now: the loop above still reads its tools to make the
        // cards.
        result.append({std::move(section), std::move(cards)});
    }
    return result;
}

// Keeps one card model per category id in m_cards and only replaces its rows, so the pointer given
// to the view stays the same from one refresh to the next. A category that disappears and comes
// back gets its earlier model again.
void DevSetupController::refresh() {
    QList<DevSetupCategoryRow> sections;
    for (Built& built : build()) {
        auto& cards = m_cards[built.section.id];
        if (!cards)
            cards = std::make_unique<GadgetListModel<DevSetupToolCardRow>>(
                this, [](const DevSetupToolCardRow& card) { return card.executable; });
        // The cards are filled before their section is published below, so a view that meets a new
        // section finds its cards already in place.
        cards->setRows(std::move(built.cards));
        sections.append({built.section.id, built.section.title, built.section.accessibilityId, cards.get()});
    }
    m_sections.setRows(std::move(sections));
}

// The footer is picked by precedence: an active install task first, then a running check, then the
// action strip. The early returns keep that order, so a tool that is both queued and being
// verified shows the queue footer and leaves the strip fields at their defaults.
DevSetupToolCardRow DevSetupController::cardFor(const DeveloperToolStatus& tool,
                                                const QSet<QString>& verifying) const {
    const AppLocalizations& l10n = texts();
    DevSetupToolCardRow card;
    card.name = tool.name;
    card.executable = tool.executable;
    card.picture = dev_setup::toolAssetPathForExecutable(tool.executable).value_or(QString());
    card.icon = dev_setup::toolIconForExecutable(tool.executable, tool.installed);
    card.tint = pictureTint(tool);
    if (const TaskPtr task = installTaskFor(tool.executable)) {
        const bool running = task->status() == ToolInstallTaskStatus::running;
        card.footer = DevSetupCard::Footer::Queue;
        card.queueRunning = running;
        // Three labels from two tests. A task that is not running is "queued", whatever it does; a
        // running one is "starting" if its action is to start the tool, otherwise "running". The
        // test uses the task's own tool, not the one from the snapshot.
        card.queueLabel = !running ? l10n.local_install_queue_status_queued()
                          : LocalClientMessages::toolIsStartAction(l10n, task->tool())
                              ? l10n.local_install_queue_status_starting()
                              : l10n.local_install_queue_status_running();
        return card;
    }
    // A tool that is already ready skips the pending footer, so its card does not flicker while it
    // is checked again.
    if (verifying.contains(tool.executable) && !dev_setup::isReady(tool)) {
        card.footer = DevSetupCard::Footer::Pending;
        return card;
    }
    const dev_setup::ActionStrip strip = dev_setup::actionStripFor(l10n, tool);
    card.footer = strip.readyChip ? DevSetupCard::Footer::Ready : DevSetupCard::Footer::Strip;
    // Converts by number, so the two enums must list their rows with the same values; a row added
    // to one has to be added to the other.
    card.stripRow = DevSetupCard::StripRow(int(strip.row));
    card.stripLabel = strip.label;
    card.stripIcon = strip.icon;
    card.stripPressable = strip.pressable;
    return card;
}

QString DevSetupController::lastCheckedText() const {
    const auto savedAt = m_services ? m_services->toolStatusesSavedAt() : std::nullopt;
    // The null string stands for "never saved", so the view has nothing to show in that case.
    return savedAt ? texts().local_tool_check_last_checked(dev_setup::lastCheckedTime(*savedAt)) : QString();
}

bool DevSetupController::hasProjects() const {
    const auto snapshot = m_host ? m_host->currentSnapshot() : std::nullopt;
    return snapshot && !snapshot->projects.isEmpty();
}

// Rests on null and not on empty: filterProjectName() gives a null string only when no project is
// selected.
bool DevSetupController::filterActive() const { return !filterProjectName().isNull(); }

QString DevSetupController::filterProjectName() const {
    const auto snapshot = m_host ? m_host->currentSnapshot() : std::nullopt;
    if (!snapshot)
        return {};
    const auto project = dev_setup::selectedProject(*snapshot, m_host->projectFilter());
    // A selected project whose name is null gets a non-null literal instead. Otherwise
    // filterActive() would take it for no filter at all, and the hint would vanish while the tools
    // stay filtered.
    return project ? (project->name.isNull() ? QStringLiteral("") : project->name) : QString();
}

QString DevSetupController::filterHint() const {
    return filterActive() ? texts().local_dev_setup_project_filter_hint(filterProjectName()) : QString();
}

// False while a tool check is already due, so the same check is not asked for twice.
bool DevSetupController::recheckEnabled() const { return m_host && !m_host->toolCheckRequired(); }

// The view reads these two entries by name, so the keys are part of its contract.
QVariantMap DevSetupController::gridMetrics(double width) const {
    const auto metrics = dev_setup::GridMetrics::forWidth(width);
    return {{"columns", metrics.columns}, {"cardWidth", metrics.cardWidth}};
}

void DevSetupController::install(const QString& executable) {
    // The tool is copied into the task, which therefore works on its state at the press. An
    // executable that is no longer in the snapshot does nothing. The inner coroutine only drops
    // the queue task that installTool returns.
    if (auto tool = toolFor(executable))
        startGuarded(this, m_shell, QStringLiteral("[dev setup] Installing a tool"),
                     [this, tool = *tool]() -> QCoro::Task<> { co_await installTool(tool); });
}

void DevSetupController::showSettings(const QString& executable) {
    if (auto tool = toolFor(executable))
        startGuarded(this, m_shell, QStringLiteral("[dev setup] The tool settings"),
                     [this, tool = *tool] { return m_dialogs->showToolSettings(tool); });
}

void DevSetupController::recheck() {
    // Tests again what the view's button already follows, since this can be called from elsewhere
    // as well.
    if (recheckEnabled())
        m_host->requestToolCheck();
}

void DevSetupController::openProjectFilter() {
    startGuarded(this, m_shell, QStringLiteral("[dev setup] The project filter"),
                 [this] { return m_dialogs->chooseProjectFilter(); });
}

void DevSetupController::clearProjectFilter() {
    // Does not touch the rows; they follow when the host signals its change.
    if (m_host)
        m_host->setProjectFilter(std::nullopt);
}

void DevSetupController::showMessage(const QString& text) { m_shell.messageBars().show(text); }

// Works through the cases that must not reach the queue, each ending in a null task: unsupported
// platform, disabled install, git that only needs configuring, and Homebrew declined or installed
// by hand. Whatever is left is enqueued and announced, and its task returned. The order counts:
// the platform test stands before the installEnabled test, so an unsupported tool gets the
// explanation and not the message about prerequisites.
QCoro::Task<DevSetupController::TaskPtr> DevSetupController::installTool(DeveloperToolStatus tool) {
    // Taken before the first await, while the object certainly exists; it turns null if the
    // controller is destroyed during a dialog.
    QPointer<DevSetupController> self(this);
    const AppLocalizations& l10n = texts();
    if (tool.platformUnavailable()) {
        co_await m_dialogs->explainUnsupportedTool(tool);
        co_return TaskPtr();
    }
    if (!tool.installEnabled) {
        // Info text made only of blanks counts as none, so the general message about missing
        // prerequisites is shown in its place.
        const bool hasInfo = !tool.infoText.value_or(QString()).trimmed().isEmpty();
        showMessage(hasInfo ? LocalClientMessages::localizedToolInfoText(l10n, tool)
                            : l10n.local_prerequisites_missing(tool.name));
        co_return TaskPtr();
    }
    // Only a git that is present is sent to its configuration; a missing one falls through and is
    // installed like other tools.
    if (tool.executable == QLatin1String("git") && tool.installed && tool.needsAttention) {
        m_host->configureGit();
        co_return TaskPtr();
    }
    if (tool.executable == QLatin1String("brew")) {
        const std::optional<BrewInstallConsent> consent = co_await m_dialogs->confirmHomebrewInstall();
        // self is tested first, because the dialog may have outlived the controller. A dialog
        // closed without an answer counts as cancelled; the answer that is neither cancelled nor
        // manual goes on to the queue below.
        if (!self || !consent || *consent == BrewInstallConsent::cancelled)
            co_return TaskPtr();
        if (*consent == BrewInstallConsent::manual) {
            const bool opened = co_await m_services->openManualHomebrewInstallTerminal();
            // The second await needs its own test: showMessage uses the shell member, so without
            // the controller the outcome is not reported.
            if (self)
                showMessage(opened ? texts().local_brew_install_manual_started()
                                   : texts().local_brew_install_manual_failed());
            co_return TaskPtr();
        }
    }
    const bool extension = tool.executable == QLatin1String("corvana-extension");
    // The extension is named after the action, update or install, while other tools keep their
    // plain name. This text goes both to the queue entry and to the notification.
    const QString name = !extension                  ? tool.name
                         : tool.hasUpdateAvailable() ? l10n.local_tool_update_corvana_extension()
                                                     : l10n.local_tool_install_corvana_extension();
    DevSetupServices* services = m_services.get();
    const QString executable = tool.executable;
    const bool update = tool.hasUpdateAvailable();
    ToolInstallTask::SessionFactory factory = [services, executable, extension, update] {
        // Only the extension is told whether it is an update; for other tools the same call serves
        // both cases.
        return extension ? services->installCorvanaExtension(update) : services->installTool(executable);
    };
    TaskPtr task = m_services->queue().enqueue(name, std::move(factory), tool, false);
    const QString title = LocalClientMessages::toolIsStartAction(l10n, tool)
                              ? l10n.local_install_queue_enqueued_start()
                              : l10n.local_install_queue_enqueued();
    // The notification can be pressed much later, so the callback holds a guarded pointer and does
    // nothing once the host is gone.
    QPointer<DevSetupHost> host = m_host;
    m_services->notify(title, name, [host, task] {
        if (host)
            host->openInstallTaskDetails(task);
    });
    co_return task;
}

QCoro::Task<> DevSetupController::reportSetupTools(QString projectId,
                                                   QList<dev_setup::SetupToolEntry> entries) {
    // The verdict and the tool list are worked out before the try, so the catch below covers only
    // the sending. A caller that awaits this method does not learn whether the report arrived.
    const dev_setup::SetupToolsReport report = dev_setup::setupToolsReport(entries);
    try {
        co_await m_services->reportProjectSetupTools(std::move(projectId), report.ready, report.tools);
    } catch (...) {
        // The install plan goes on whatever the backend said.
        FkLogger::error(QStringLiteral("[dev setup] Reporting the project's tools failed"),
                        std::current_exception());
    }
}
