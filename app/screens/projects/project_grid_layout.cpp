#include "screens/projects/project_grid_layout.h"

#include "screens/projects/project_overview.h"

#include <QSet>
#include <QTimer>
#include <algorithm>

ProjectGridLayout::ProjectGridLayout(QObject* parent)
    : QObject(parent), m_cards(this, [](const ProjectGridCard& card) { return card.projectId; }) {
    relayout();
}

void ProjectGridLayout::setTiles(ProjectTilesModel* tiles) {
    if (m_tiles == tiles)
        return;
    if (m_tiles)
        disconnect(m_tiles, nullptr, this, nullptr);
    m_tiles = tiles;
    if (m_tiles) {
        // Once per replaced list, not once per changed range of it: a list of thousands is laid
        // out again in one pass.
        connect(m_tiles, &ProjectTilesModel::tilesReplaced, this, &ProjectGridLayout::relayout);
        connect(m_tiles, &QAbstractItemModel::modelReset, this, &ProjectGridLayout::relayout);
    }
    Q_EMIT tilesChanged();
    relayout();
}

void ProjectGridLayout::setAvailableWidth(double width) {
    if (m_availableWidth == width)
        return;
    m_availableWidth = width;
    relayout();
}

void ProjectGridLayout::setViewTop(double top) {
    if (m_viewTop == top)
        return;
    m_viewTop = top;
    Q_EMIT viewChanged();
    placeCardsInView(false);
}

void ProjectGridLayout::setViewBottom(double bottom) {
    if (m_viewBottom == bottom)
        return;
    m_viewBottom = bottom;
    Q_EMIT viewChanged();
    placeCardsInView(false);
}

double ProjectGridLayout::contentHeight() const {
    return m_rowHasHeading.empty() ? 0 : m_rowTops.back() - m_spacing;
}

void ProjectGridLayout::relayout() {
    const project_overview::GridMetrics metrics = project_overview::gridMetrics(m_availableWidth);
    m_columns = metrics.columns;
    m_spacing = metrics.spacing;
    m_tileWidth = metrics.tileWidth;
    const QList<ProjectTile> empty;
    const QList<ProjectTile>& tiles = m_tiles ? m_tiles->tiles() : empty;
    const int rows = static_cast<int>((tiles.size() + m_columns - 1) / m_columns);
    m_rowHasHeading.assign(rows, false);
    for (int index = 0; index < tiles.size(); ++index)
        if (!tiles.at(index).heading.isEmpty())
            m_rowHasHeading[index / m_columns] = true;
    m_rowTops.assign(rows + 1, 0.0);
    for (int row = 0; row < rows; ++row)
        m_rowTops[row + 1] =
            m_rowTops[row] + (m_rowHasHeading[row] ? headingRoom : 0) + cardHeight + m_spacing;
    Q_EMIT layoutChanged();
    placeCardsInView(true);
}

void ProjectGridLayout::placeCardsInView(bool force) {
    const int rows = static_cast<int>(m_rowHasHeading.size());
    int first = 0;
    int end = 0;
    if (rows > 0 && m_viewBottom > m_viewTop) {
        // Rows whose top lies before the bottom of the view and whose bottom (with the gap after
        // it) lies after its top.
        const auto tops = m_rowTops.cbegin();
        first = static_cast<int>(std::upper_bound(tops, tops + rows, m_viewTop) - tops) - 1;
        first = std::clamp(first, 0, rows - 1);
        end = static_cast<int>(std::lower_bound(tops, tops + rows, m_viewBottom) - tops);
        end = std::max(end, first);
    }
    if (!force && first == m_firstRowShown && end == m_endRowShown)
        return;
    m_firstRowShown = first;
    m_endRowShown = end;
    QSet<QString> shown;
    for (const ProjectGridCard& card : m_cards.rows())
        shown.insert(card.projectId);
    QList<ProjectGridCard> cards;
    int added = 0;
    bool heldBack = false;
    const QList<ProjectTile> empty;
    const QList<ProjectTile>& tiles = m_tiles ? m_tiles->tiles() : empty;
    const int last = std::min(static_cast<int>(tiles.size()), end * m_columns);
    for (int index = first * m_columns; index < last; ++index) {
        const ProjectTile& tile = tiles.at(index);
        // A card costs the GUI thread a few milliseconds to make: a view that fills at once (the
        // first list, a jump to the end) gets its new cards a few rows per turn of the event loop.
        if (!shown.contains(tile.projectId) && ++added > newCardsPerTurn) {
            heldBack = true;
            continue;
        }
        const int row = index / m_columns;
        cards.append({tile.projectId, tile.name, tile.slug, tile.description, tile.heading, tile.iconUrl,
                      tile.initials, (index % m_columns) * (m_tileWidth + m_spacing), m_rowTops[row],
                      m_rowHasHeading[row] ? headingRoom : 0.0});
    }
    m_cards.setRows(std::move(cards));
    if (heldBack && !m_moreCardsPending) {
        m_moreCardsPending = true;
        QTimer::singleShot(0, this, [this] {
            m_moreCardsPending = false;
            placeCardsInView(true);
        });
    }
}
