#include "screens/projects/project_tiles_model.h"

#include <QThreadPool>
#include <algorithm>

namespace {
// Beyond this many cards the list is let go of on a worker.
constexpr qsizetype kReleasedAtOnce = 1000;
} // namespace

ProjectTilesModel::ProjectTilesModel(QObject* parent) : QAbstractListModel(parent) {}

ProjectTilesModel::~ProjectTilesModel() {
    // Tens of thousands of cards hold hundreds of thousands of strings: freeing them takes the
    // GUI thread longer than a frame as the section closes. The strings are values (their
    // counts atomic) that nothing else on the worker touches.
    if (m_tiles.size() > kReleasedAtOnce)
        QThreadPool::globalInstance()->start([tiles = std::move(m_tiles)]() mutable { tiles.clear(); });
}

int ProjectTilesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant ProjectTilesModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ProjectTile& tile = m_tiles.at(index.row());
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

void ProjectTilesModel::setTiles(QList<ProjectTile> tiles) {
    // Rows change in place, and only the tail is added or removed: the view then remakes only
    // the cards in view whose content changed. A reset would make it release and remake every
    // card at once.
    const int oldCount = count();
    const int newCount = static_cast<int>(tiles.size());
    if (newCount < oldCount) {
        beginRemoveRows({}, newCount, oldCount - 1);
        m_tiles.resize(newCount);
        endRemoveRows();
    }
    const int common = std::min(oldCount, newCount);
    int first = -1;
    for (int row = 0; row <= common; ++row) {
        const bool differs = row < common && !(tiles.at(row) == m_tiles.at(row));
        if (differs) {
            m_tiles[row] = tiles.at(row);
            if (first < 0)
                first = row;
        } else if (first >= 0) {
            Q_EMIT dataChanged(index(first), index(row - 1));
            first = -1;
        }
    }
    if (newCount > oldCount) {
        beginInsertRows({}, oldCount, newCount - 1);
        m_tiles.append(tiles.mid(oldCount));
        endInsertRows();
    }
    if (newCount != oldCount)
        Q_EMIT countChanged();
    Q_EMIT tilesReplaced();
}
