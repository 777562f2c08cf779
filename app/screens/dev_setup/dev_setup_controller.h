#pragma once

#include "models/developer_tool_status.h"
#include "screens/common/dev_setup_host.h"
#include "screens/common/dev_setup_rules.h"
#include "screens/dev_setup/dev_setup_dialogs.h"
#include "screens/dev_setup/dev_setup_services.h"
#include "shell/row_list_model.h"
#include "theme/status_tint.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <map>
#include <memory>
#include <optional>

class ToolInstallTask;
class UiShell;

// What a tool card's view tells apart, capitalised as QML reads enum values.
namespace DevSetupCard {
Q_NAMESPACE
QML_ELEMENT
// The row of the strip's decision table (dev_setup::StripRow, same numbers); none while the card
// shows no strip.
enum class StripRow { None = 0, Update, Attention, Unavailable, Installed, Install, Locked };
Q_ENUM_NS(StripRow)
// What sits at the bottom of the card: the strip, the "Installed" chip, the queue badge while a
// job is active, or "Checking…" while a not yet ready tool is checked again.
enum class Footer { Strip, Ready, Queue, Pending };
Q_ENUM_NS(Footer)
} // namespace DevSetupCard

// One tool card as its view shows it.
struct DevSetupToolCardRow {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name FINAL)
    Q_PROPERTY(QString executable MEMBER executable FINAL)
    // The tool's own picture; empty for a tool without one (then `icon`).
    Q_PROPERTY(QString picture MEMBER picture FINAL)
    Q_PROPERTY(QString icon MEMBER icon FINAL)
    Q_PROPERTY(StatusTint::Tint tint MEMBER tint FINAL)
    Q_PROPERTY(DevSetupCard::Footer footer MEMBER footer FINAL)
    Q_PROPERTY(bool queueRunning MEMBER queueRunning FINAL)
    Q_PROPERTY(QString queueLabel MEMBER queueLabel FINAL)
    Q_PROPERTY(DevSetupCard::StripRow stripRow MEMBER stripRow FINAL)
    Q_PROPERTY(QString stripLabel MEMBER stripLabel FINAL)
    Q_PROPERTY(QString stripIcon MEMBER stripIcon FINAL)
    Q_PROPERTY(bool stripPressable MEMBER stripPressable FINAL)

public:
    QString name;
    QString executable;
    QString picture;
    QString icon;
    StatusTint::Tint tint = StatusTint::Tint::Secondary;
    DevSetupCard::Footer footer = DevSetupCard::Footer::Strip;
    bool queueRunning = false;
    QString queueLabel;
    DevSetupCard::StripRow stripRow = DevSetupCard::StripRow::None;
    QString stripLabel;
    // The hidden strip of a card with a badge still names a glyph that exists.
    QString stripIcon = QStringLiteral("block");
    bool stripPressable = false;

    bool operator==(const DevSetupToolCardRow&) const = default;
};

// One category of the section: its heading and its cards, a model of their own, so that a change
// to one card changes that card's row and nothing above it.
struct DevSetupCategoryRow {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id FINAL)
    Q_PROPERTY(QString title MEMBER title FINAL)
    Q_PROPERTY(QString accessibilityId MEMBER accessibilityId FINAL)
    Q_PROPERTY(RowListModel* tools MEMBER tools FINAL)

public:
    QString id;
    QString title;
    QString accessibilityId;
    RowListModel* tools = nullptr;

    bool operator==(const DevSetupCategoryRow&) const = default;
};

// The dev setup section of the main window: every catalogue tool of the snapshot as a card in
// its category section, the install flow from a card through the install queue with the special
// cases settled first, the tool dialogs and the project filter. A pure view of the snapshot,
// the queue and the filter: it keeps no state between builds.
class DevSetupController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // One row per category shown; a change of the snapshot, the queue or the filter changes only
    // the rows and cards it moved.
    Q_PROPERTY(RowListModel* sections READ sections CONSTANT FINAL)
    Q_PROPERTY(QString lastCheckedText READ lastCheckedText NOTIFY changed FINAL)
    Q_PROPERTY(bool hasProjects READ hasProjects NOTIFY changed FINAL)
    Q_PROPERTY(bool filterActive READ filterActive NOTIFY changed FINAL)
    Q_PROPERTY(QString filterProjectName READ filterProjectName NOTIFY changed FINAL)
    Q_PROPERTY(QString filterHint READ filterHint NOTIFY changed FINAL)
    Q_PROPERTY(bool recheckEnabled READ recheckEnabled NOTIFY changed FINAL)
public:
    using TaskPtr = std::shared_ptr<ToolInstallTask>;

    // The main window makes it with the production services and its host adapter, which
    // outlives it; tests hand in fakes.
    DevSetupController(std::unique_ptr<DevSetupServices> services, UiShell& shell, DevSetupHost& host,
                       QObject* parent = nullptr);
    ~DevSetupController() override;

    RowListModel* sections() { return &m_sections; }
    const QList<DevSetupCategoryRow>& categories() const { return m_sections.rows(); }
    // The cards of one category as shown; none for a category not shown.
    const GadgetListModel<DevSetupToolCardRow>* cardsOf(const QString& categoryId) const;
    QString lastCheckedText() const;
    bool hasProjects() const;
    bool filterActive() const;
    QString filterProjectName() const;
    QString filterHint() const;
    bool recheckEnabled() const;

    // {columns, cardWidth} of the card grid at this width.
    Q_INVOKABLE QVariantMap gridMetrics(double width) const;
    Q_INVOKABLE void install(const QString& executable);
    Q_INVOKABLE void showSettings(const QString& executable);
    Q_INVOKABLE void recheck();
    Q_INVOKABLE void openProjectFilter();
    Q_INVOKABLE void clearProjectFilter();

    // The flows, awaitable for tests. Each ends quietly once the section is gone.
    QCoro::Task<TaskPtr> installTool(DeveloperToolStatus tool);
    // The tool dialogs and the project filter's picker; there once the section has its services.
    DevSetupDialogs& dialogs() { return *m_dialogs; }
    // Tells the backend how far a project's tools are set up; never fails.
    QCoro::Task<> reportSetupTools(QString projectId, QList<dev_setup::SetupToolEntry> entries);

    std::optional<DeveloperToolStatus> toolFor(const QString& executable) const;
    // The tool's queued or running job, or none.
    TaskPtr installTaskFor(const QString& executable) const;
    // The snapshot's tools as the section shows them: hidden tools left out, the filter applied.
    QList<DeveloperToolStatus> shownTools() const;

Q_SIGNALS:
    void changed();

private:
    struct Built {
        dev_setup::CategorySection section;
        QList<DevSetupToolCardRow> cards;
    };

    // The categories and cards as the snapshot, the filter and the queue give them now.
    QList<Built> build() const;
    void refresh();
    DevSetupToolCardRow cardFor(const DeveloperToolStatus& tool, const QSet<QString>& verifying) const;
    void showMessage(const QString& text);

    std::unique_ptr<DevSetupServices> m_services;
    QPointer<DevSetupHost> m_host;
    UiShell& m_shell;
    std::unique_ptr<DevSetupDialogs> m_dialogs;
    GadgetListModel<DevSetupCategoryRow> m_sections;
    // One card model per category id, kept while the section lives so that a category that
    // comes back finds its delegates' model again.
    std::map<QString, std::unique_ptr<GadgetListModel<DevSetupToolCardRow>>> m_cards;
};
