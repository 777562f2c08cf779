#pragma once

#include "shell/row_list_model.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

// One project the filter dialog offers.
struct ProjectFilterRow {
    Q_GADGET
    Q_PROPERTY(QString projectId MEMBER projectId)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString slug MEMBER slug)

public:
    QString projectId;
    QString name;
    QString slug;

    bool operator==(const ProjectFilterRow&) const = default;
};

// The state of one dialog of the section: its values, fixed when it opened, the actions its
// buttons ask for, and for the project filter its query and the projects matching it.
class DevSetupDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the dev setup section")
    // A variant so that views read its keys untyped.
    Q_PROPERTY(QVariant data READ dataValue CONSTANT)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // The filter dialog's projects that match the query; typing takes rows out and puts them back.
    Q_PROPERTY(RowListModel* matches READ matches CONSTANT)
public:
    static constexpr QLatin1StringView projectFilterView{"screens/dev_setup/ProjectFilterDialog.qml"};
    static constexpr QLatin1StringView brewInstallConfirmView{
        "screens/dev_setup/BrewInstallConfirmDialog.qml"};
    static constexpr QLatin1StringView platformUnavailableView{
        "screens/dev_setup/PlatformUnavailableToolDialog.qml"};
    static constexpr QLatin1StringView versionsView{"screens/dev_setup/ToolVersionsDialog.qml"};
    static constexpr QLatin1StringView uninstallConfirmView{
        "screens/dev_setup/ToolUninstallConfirmDialog.qml"};
    static constexpr QLatin1StringView toolSettingsView{"screens/dev_setup/ToolSettingsDialog.qml"};
    using Action = std::function<void(const QString& name)>;
    explicit DevSetupDialogController(QVariantMap data, Action action = {}, QObject* parent = nullptr);

    QVariantMap data() const { return m_data; }
    QVariant dataValue() const { return m_data; }
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    // The filter dialog's projects (data "projects") whose name or slug holds the query.
    RowListModel* matches() { return &m_matches; }
    const QList<ProjectFilterRow>& matchList() const { return m_matches.rows(); }

    void setAction(Action action) { m_action = std::move(action); }
    // A button that keeps the dialog open (reveal the path, ask to uninstall).
    Q_INVOKABLE void action(const QString& name);
    // The flow asks the view to close the dialog (with the answer "closed").
    void requestClose() { emit closeRequested(); }

Q_SIGNALS:
    void queryChanged();
    void closeRequested();

private:
    QVariantMap m_data;
    Action m_action;
    QString m_query;
    GadgetListModel<ProjectFilterRow> m_matches;

    void refreshMatches();
};
