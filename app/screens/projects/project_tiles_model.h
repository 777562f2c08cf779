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

    int count() const { return static_cast<int>(m_tiles.size()); }
    const QList<ProjectTile>& tiles() const { return m_tiles; }
    // Changed rows are reported as changed ranges, a longer or shorter list as rows added or
    // removed at the end.
    void setTiles(QList<ProjectTile> tiles);

Q_SIGNALS:
    void countChanged();
    // Once after each `setTiles`, when every row signal of it has been sent.
    void tilesReplaced();

private:
    QList<ProjectTile> m_tiles;
};
