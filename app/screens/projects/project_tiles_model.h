#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One card of the projects grid; `heading` is set on the first card of a recency group.
struct ProjectTile {
    QString projectId;
    QString name;
    QString slug;
    QString description;
    QString heading;
    QString iconUrl;
    QString initials;

    bool operator==(const ProjectTile&) const = default;
};

// Rows that differ between two lists of cards, within the length they share: [first, last].
struct ProjectTileRows {
    int first = 0;
    int last = 0;
    bool operator==(const ProjectTileRows&) const = default;
};
// Pure: a long list's rows are compared on a worker.
QList<ProjectTileRows> changedTileRows(const QList<ProjectTile>& before, const QList<ProjectTile>& after);

// The cards of the projects grid in display order, groups flattened. The grid makes a card
// only for the rows in view, so a list of any length costs only what is shown.
class ProjectTilesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The projects section provides its cards")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)

public:
    enum Role {
        ProjectIdRole = Qt::UserRole + 1,
        NameRole,
        SlugRole,
        DescriptionRole,
        HeadingRole,
        IconUrlRole,
        InitialsRole,
    };
    Q_ENUM(Role)

    explicit ProjectTilesModel(QObject* parent = nullptr);
    ~ProjectTilesModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return m_count; }
    const QList<ProjectTile>& tiles() const { return m_tiles; }
    // Changed rows are reported as changed ranges, a longer or shorter list as rows added or
    // removed at the end.
    void setTiles(QList<ProjectTile> tiles);
    // The same with the changed rows worked out beforehand against `tiles()` as it is now
    // (`changedTileRows`): the list is taken whole, and the GUI thread's share does not grow
    // with it.
    void setTiles(QList<ProjectTile> tiles, const QList<ProjectTileRows>& changed);

Q_SIGNALS:
    void countChanged();
    // Once after each `setTiles`, when every row signal of it has been sent.
    void tilesReplaced();

private:
    QList<ProjectTile> m_tiles;
    // Rows the view still has; beyond `m_tiles` while a shorter list's tail is being removed.
    int m_count = 0;
    // The list before, read for the rows about to be removed.
    QList<ProjectTile> m_leaving;
};
