#pragma once

#include "models/auth_models.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class AuthSessionService;
class UiShell;

// The organization switcher: a searchable list of the session's organizations taken when the
// dialog opens. It only answers the chosen organization's id; the caller selects it.
class OrganizationSwitcherController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the flow that shows the switcher")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    // The kept organizations: id, name, line (role and project count), logoSource, selected.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    static constexpr QLatin1StringView view{"screens/main_window/OrganizationSwitcherDialog.qml"};
    OrganizationSwitcherController(AuthSessionService& session, QList<UserOrganization> organizations,
                                   std::optional<QString> selectedId, QObject* parent = nullptr);

    // Refreshes the organizations, then shows the switcher over the window; none when the user
    // has no organization or closed it without a choice. Refresh errors reach the caller.
    static QCoro::Task<std::optional<QString>> show(UiShell& shell, AuthSessionService& session);

    // The organizations whose name, slug or stored role holds the trimmed query, ignoring case,
    // in the given order; a blank query keeps all.
    static QList<UserOrganization> filter(const QList<UserOrganization>& organizations, const QString& query);

    QString query() const { return m_query; }
    void setQuery(const QString& query);
    QVariantList rows() const;

Q_SIGNALS:
    void changed();

private:
    AuthSessionService& m_session;
    QList<UserOrganization> m_organizations;
    std::optional<QString> m_selectedId;
    QString m_query;
};
