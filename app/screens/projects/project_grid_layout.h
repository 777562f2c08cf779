#pragma once

#include "screens/projects/project_tiles_model.h"
#include "shell/row_list_model.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <vector>

// A card of the projects grid and its place in the grid: the top left of its tile and the
// height of the heading room above the card (the same for every tile of a row).
struct ProjectGridCard {
    Q_GADGET
    Q_PROPERTY(QString projectId MEMBER projectId FINAL)
    Q_PROPERTY(QString name MEMBER name FINAL)
    Q_PROPERTY(QString slug MEMBER slug FINAL)
    Q_PROPERTY(QString description MEMBER description FINAL)
    Q_PROPERTY(QString heading MEMBER heading FINAL)
    Q_PROPERTY(QString iconUrl MEMBER iconUrl FINAL)
    Q_PROPERTY(QString initials MEMBER initials FINAL)
    Q_PROPERTY(double tileX MEMBER tileX FINAL)
    Q_PROPERTY(double tileY MEMBER tileY FINAL)
    Q_PROPERTY(double headingHeight MEMBER headingHeight FINAL)

public:
    QString projectId;
    QString name;
    QString slug;
    QString description;
    QString heading;
    QString iconUrl;
    QString initials;
    double tileX = 0;
    double tileY = 0;
    double headingHeight = 0;

    bool operator==(const ProjectGridCard&) const = default;
};

// The projects grid's layout: the tiles flow in rows of the grid's columns, a group's heading
// above its first card wherever that falls. Only a row that holds a heading has room for it;
// the others follow at the normal gap. `cards` holds only the tiles of the rows that reach into
// the part in view (`viewTop` to `viewBottom`), so a list of any length costs only what is shown;
// when more than a few rows come into view at once, their cards arrive over a few turns.
class ProjectGridLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ProjectTilesModel* tiles READ tiles WRITE setTiles NOTIFY tilesChanged FINAL)
    // The width the grid may take.
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY layoutChanged FINAL)
    Q_PROPERTY(double viewTop READ viewTop WRITE setViewTop NOTIFY viewChanged FINAL)
    Q_PROPERTY(double viewBottom READ viewBottom WRITE setViewBottom NOTIFY viewChanged FINAL)
    Q_PROPERTY(int columns READ columns NOTIFY layoutChanged FINAL)
    Q_PROPERTY(double tileWidth READ tileWidth NOTIFY layoutChanged FINAL)
    Q_PROPERTY(double contentHeight READ contentHeight NOTIFY layoutChanged FINAL)
    Q_PROPERTY(RowListModel* cards READ cards CONSTANT FINAL)

public:
    static constexpr double headingRoom = 28;
    static constexpr double cardHeight = 148;
    // New cards handed to the view in one turn of the event loop; the rest follow in the next.
    static constexpr int newCardsPerTurn = 12;

    explicit ProjectGridLayout(QObject* parent = nullptr);

    ProjectTilesModel* tiles() const { return m_tiles; }
    void setTiles(ProjectTilesModel* tiles);
    double availableWidth() const { return m_availableWidth; }
    void setAvailableWidth(double width);
    double viewTop() const { return m_viewTop; }
    void setViewTop(double top);
    double viewBottom() const { return m_viewBottom; }
    void setViewBottom(double bottom);
    int columns() const { return m_columns; }
    double tileWidth() const { return m_tileWidth; }
    double spacing() const { return m_spacing; }
    double contentHeight() const;
    RowListModel* cards() { return &m_cards; }
    const QList<ProjectGridCard>& cardRows() const { return m_cards.rows(); }

Q_SIGNALS:
    void tilesChanged();
    void layoutChanged();
    void viewChanged();

private:
    // Rows, their tops and the content's height anew, then the cards in view.
    void relayout();
    void placeCardsInView(bool force);

    QPointer<ProjectTilesModel> m_tiles;
    double m_availableWidth = 0;
    double m_viewTop = 0;
    double m_viewBottom = 0;
    int m_columns = 1;
    double m_spacing = 12;
    double m_tileWidth = 0;
    // The top of every row and, last, where a row after the last would start.
    std::vector<double> m_rowTops{0.0};
    std::vector<bool> m_rowHasHeading;
    int m_firstRowShown = 0;
    int m_endRowShown = 0;
    bool m_moreCardsPending = false;
    GadgetListModel<ProjectGridCard> m_cards;
};
