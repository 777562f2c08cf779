#pragma once

#include "models/auth_models.h"
#include "shell/row_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <optional>

class AuthSessionService;
class PlatformBackendClient;
class UiShell;

// One organization of the switcher as its row shows it.
struct OrganizationSwitcherRow {
    Q_GADGET
    Q_PROPERTY(QString organizationId MEMBER organizationId FINAL)
    Q_PROPERTY(QString name MEMBER name FINAL)
    // The role and the project count.
    Q_PROPERTY(QString line MEMBER line FINAL)
    Q_PROPERTY(QString logoSource MEMBER logoSource FINAL)
    Q_PROPERTY(bool selected MEMBER selected FINAL)

public:
    QString organizationId;
    QString name;
    QString line;
    QString logoSource;
    bool selected = false;

    bool operator==(const OrganizationSwitcherRow&) const = default;
};

// The organization switcher: a searchable list of the session's organizations taken when the
// dialog opens. It only answers the chosen organization's id; the caller selects it.
class OrganizationSwitcherController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the flow that shows the switcher")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed FINAL)
    // The kept organizations; a narrower query removes rows, a wider one inserts them.
    Q_PROPERTY(RowListModel* rows READ rows CONSTANT FINAL)

public:
    static constexpr QLatin1StringView view{"MainWindow/OrganizationSwitcherDialog.qml"};
    // The backend resolves the logos' addresses.
    OrganizationSwitcherController(const PlatformBackendClient& backend,
                                   QList<UserOrganization> organizations, std::optional<QString> selectedId,
                                   QObject* parent = nullptr);

    // Refreshes the session's organizations, then shows the switcher over the window; none when
    // the user has no organization or closed it without a choice. Refresh errors reach the caller.
    static QCoro::Task<std::optional<QString>> show(UiShell& shell, AuthSessionService& session,
                                                    const PlatformBackendClient& backend);

    // The organizations whose name, slug or stored role holds the trimmed query, ignoring case,
    // in the given order; a blank query keeps all.
    static QList<UserOrganization> filter(const QList<UserOrganization>& organizations, const QString& query);

    QString query() const { return m_query; }
    void setQuery(const QString& query);
    RowListModel* rows() { return &m_rows; }
    const QList<OrganizationSwitcherRow>& rowList() const { return m_rows.rows(); }

Q_SIGNALS:
    void changed();

private:
    const PlatformBackendClient& m_backend;
    QList<UserOrganization> m_organizations;
    std::optional<QString> m_selectedId;
    QString m_query;
    GadgetListModel<OrganizationSwitcherRow> m_rows;

    void refresh();
};
