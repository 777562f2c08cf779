#include "screens/projects/project_tiles_model.h"

#include "utils/off_thread.h"

#include <algorithm>
#include <utility>

namespace {
// Beyond this many cards the list is let go of on a worker.
constexpr qsizetype kReleasedAtOnce = 1000;
} // namespace

ProjectTilesModel::ProjectTilesModel(QObject* parent) : QAbstractListModel(parent) {}

ProjectTilesModel::~ProjectTilesModel() {
    // Tens of thousands of cards hold hundreds of thousands of strings: freeing them takes the
    // GUI thread longer than a frame as the section closes.
    if (m_tiles.size() > kReleasedAtOnce)
        releaseOffThread(std::move(m_tiles));
}

int ProjectTilesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant ProjectTilesModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ProjectTile& tile =
        index.row() < m_tiles.size() ? m_tiles.at(index.row()) : m_leaving.at(index.row());
    switch (role) {
    case ProjectIdRole:
        return tile.projectId;
    case NameRole:
        return tile.name;
    case SlugRole:
        return tile.slug;
    case DescriptionRole:
        return tile.description;
    case HeadingRole:
        return tile.heading;
    case IconUrlRole:
        return tile.iconUrl;
    case InitialsRole:
        return tile.initials;
    default:
        return {};
    }
}

QHash<int, QByteArray> ProjectTilesModel::roleNames() const {
    return {{ProjectIdRole, "projectId"},     {NameRole, "name"},       {SlugRole, "slug"},
            {DescriptionRole, "description"}, {HeadingRole, "heading"}, {IconUrlRole, "iconUrl"},
            {InitialsRole, "initials"}};
}

QList<ProjectTileRows> changedTileRows(const QList<ProjectTile>& before, const QList<ProjectTile>& after) {
    QList<ProjectTileRows> changed;
    const int common = static_cast<int>(std::min(before.size(), after.size()));
    int first = -1;
    for (int row = 0; row <= common; ++row) {
        if (row < common && !(before.at(row) == after.at(row))) {
            if (first < 0)
                first = row;
        } else if (first >= 0) {
            changed.append({first, row - 1});
            first = -1;
        }
    }
    return changed;
}

void ProjectTilesModel::setTiles(QList<ProjectTile> tiles) {
    const QList<ProjectTileRows> changed = changedTileRows(m_tiles, tiles);
    setTiles(std::move(tiles), changed);
}

void ProjectTilesModel::setTiles(QList<ProjectTile> tiles, const QList<ProjectTileRows>& changed) {
    // The new list is taken whole; the rows it shares with the old one are reported changed
    // where they differ, and only the tail is added or removed, so the view remakes only the
    // cards in view whose content changed. A reset would make it release and remake every card.
    const int oldCount = m_count;
    const int newCount = static_cast<int>(tiles.size());
    QList<ProjectTile> previous = std::exchange(m_tiles, std::move(tiles));
    if (newCount < oldCount)
        m_leaving = previous;
    for (const ProjectTileRows& rows : changed)
        Q_EMIT dataChanged(index(rows.first), index(rows.last));
    if (newCount < oldCount) {
        beginRemoveRows({}, newCount, oldCount - 1);
        m_count = newCount;
        m_leaving = {};
        endRemoveRows();
    } else if (newCount > oldCount) {
        beginInsertRows({}, oldCount, newCount - 1);
        m_count = newCount;
        endInsertRows();
    }
    if (newCount != oldCount)
        Q_EMIT countChanged();
    // Tens of thousands of cards let go of take the GUI thread longer than a frame.
    if (previous.size() > kReleasedAtOnce)
        releaseOffThread(std::move(previous));
    Q_EMIT tilesReplaced();
}
