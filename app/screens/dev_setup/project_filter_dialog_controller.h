#pragma once

#include "shell/row_list_model.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One project the filter dialog offers.
struct ProjectFilterRow {
    Q_GADGET
    Q_PROPERTY(QString projectId MEMBER projectId FINAL)
    Q_PROPERTY(QString name MEMBER name FINAL)
    Q_PROPERTY(QString slug MEMBER slug FINAL)

public:
    QString projectId;
    QString name;
    QString slug;

    bool operator==(const ProjectFilterRow&) const = default;
};

// The project filter's picker: every project of the workspace, the one selected when it opened,
// and the projects matching what the user types. The view answers {projectId}, empty for all
// projects.
class ProjectFilterDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the dev setup section")
    Q_PROPERTY(QString selectedId READ selectedId CONSTANT FINAL)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged FINAL)
    // The projects that match the query; typing takes rows out and puts them back.
    Q_PROPERTY(RowListModel* matches READ matches CONSTANT FINAL)
public:
    static constexpr QLatin1StringView view{"DevSetup/ProjectFilterDialog.qml"};

    ProjectFilterDialogController(QList<ProjectFilterRow> projects, QString selectedId,
                                  QObject* parent = nullptr);

    QString selectedId() const { return m_selectedId; }
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    RowListModel* matches() { return &m_matches; }
    const QList<ProjectFilterRow>& matchList() const { return m_matches.rows(); }

Q_SIGNALS:
    void queryChanged();

private:
    QList<ProjectFilterRow> m_projects;
    QString m_selectedId;
    QString m_query;
    GadgetListModel<ProjectFilterRow> m_matches;

    void refreshMatches();
};
