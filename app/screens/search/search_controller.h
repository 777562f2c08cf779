#pragma once

#include "models/auth_models.h"
#include "models/workspace_project.h"

#include "shell/row_list_model.h"
#include <QCoroTask>
#include <QObject>

#include <QtQml/qqmlregistration.h>
#include <optional>

class AuthSessionService;
class MainWindowScaffold;
class PlatformBackendClient;
struct DeveloperWorkspaceSnapshot;

// One entry of the search: a section, the documentation page, a project or an organization.
struct SearchTarget {
    QString title;
    QString subtitle;
    // The main window's section a choice leads to (MainWindowScaffold::DesktopSection).
    int section = 0;
    std::optional<QString> projectId;
    std::optional<QString> organizationId;
    bool opensDocs = false;
    std::optional<WorkspaceProject> project;
    std::optional<UserOrganization> organization;
    QString iconUrl;
};

// What a result row draws at its start: a project's tile, an organization's logo, or a glyph.
namespace SearchResultKind {
Q_NAMESPACE
QML_ELEMENT
enum class Kind { Project, Organization, Icon };
Q_ENUM_NS(Kind)
} // namespace SearchResultKind

// One kept entry as its row shows it.
struct SearchResultRow {
    Q_GADGET
    // The entry's index among all targets: what the dialog answers.
    Q_PROPERTY(int targetIndex MEMBER targetIndex FINAL)
    Q_PROPERTY(QString title MEMBER title FINAL)
    Q_PROPERTY(QString subtitle MEMBER subtitle FINAL)
    Q_PROPERTY(SearchResultKind::Kind kind MEMBER kind FINAL)
    // The picture of a project or organization.
    Q_PROPERTY(QString iconSource MEMBER iconSource FINAL)
    // The glyph name of the others.
    Q_PROPERTY(QString icon MEMBER icon FINAL)
    Q_PROPERTY(QString initials MEMBER initials FINAL)
    // Names the entry for its objectName ("project_<id>", "section_2", "docs"...).
    Q_PROPERTY(QString resultKey MEMBER resultKey FINAL)

public:
    int targetIndex = 0;
    QString title;
    QString subtitle;
    SearchResultKind::Kind kind = SearchResultKind::Kind::Icon;
    QString iconSource;
    QString icon;
    QString initials;
    QString resultKey;

    bool operator==(const SearchResultRow&) const = default;
};

// The search over the main window: the five fixed entries, the snapshot's projects and the
// session's organizations, narrowed by a substring of the title or subtitle. It only answers
// the chosen entry's index; openSearch() acts on it.
class SearchController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the main window's search")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed FINAL)
    // The kept entries; a narrower query removes rows, a wider one inserts them.
    Q_PROPERTY(RowListModel* rows READ rows CONSTANT FINAL)

public:
    static constexpr QLatin1StringView view{"Search/SearchDialog.qml"};
    explicit SearchController(QList<SearchTarget> targets, QObject* parent = nullptr);

    // The entries in their fixed order, the session's projects and organizations with their
    // pictures as the backend resolves them; without a snapshot no project is listed.
    static QList<SearchTarget> targets(const AuthSessionService& session,
                                       const PlatformBackendClient& backend,
                                       const std::optional<DeveloperWorkspaceSnapshot>& snapshot);
    // Indexes of the entries whose lower-cased title or subtitle holds the trimmed, lower-cased
    // query, in their order; a blank query keeps all.
    static QList<int> matching(const QList<SearchTarget>& targets, const QString& query);
    // Shows the search over the main window and acts on the choice (a section, the
    // documentation page, an organization switch). Completes when that is done.
    static QCoro::Task<> open(MainWindowScaffold& window);
    // The action of a chosen entry.
    static QCoro::Task<> act(MainWindowScaffold& window, SearchTarget target);

    QString query() const { return m_query; }
    void setQuery(const QString& query);
    RowListModel* rows() { return &m_rows; }
    const QList<SearchResultRow>& rowList() const { return m_rows.rows(); }
    const QList<SearchTarget>& allTargets() const { return m_targets; }

Q_SIGNALS:
    void changed();

private:
    void refresh();

    QList<SearchTarget> m_targets;
    QString m_query;
    GadgetListModel<SearchResultRow> m_rows;
};
