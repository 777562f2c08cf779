#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The glyphs of the icon font (Theme.iconFont) by name, so views name icons, not code points.
class Icons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The projects section and the progress dialog.
    Q_PROPERTY(QString moreHoriz MEMBER moreHoriz CONSTANT FINAL)
    Q_PROPERTY(QString playArrow MEMBER playArrow CONSTANT FINAL)
    Q_PROPERTY(QString add MEMBER add CONSTANT FINAL)
    Q_PROPERTY(QString contentCopy MEMBER contentCopy CONSTANT FINAL)
    Q_PROPERTY(QString groupOff MEMBER groupOff CONSTANT FINAL)
    Q_PROPERTY(QString stopCircle MEMBER stopCircle CONSTANT FINAL)
    Q_PROPERTY(QString expandMore MEMBER expandMore CONSTANT FINAL)
    Q_PROPERTY(QString expandLess MEMBER expandLess CONSTANT FINAL)
    Q_PROPERTY(QString radioUnchecked MEMBER radioUnchecked CONSTANT FINAL)
    Q_PROPERTY(QString highlightOff MEMBER highlightOff CONSTANT FINAL)
    Q_PROPERTY(QString removeCircleOutline MEMBER removeCircleOutline CONSTANT FINAL)
    Q_PROPERTY(QString warningAmber MEMBER warningAmber CONSTANT FINAL)
    Q_PROPERTY(QString pendingDots MEMBER pendingDots CONSTANT FINAL)
    Q_PROPERTY(QString errorFilled MEMBER errorFilled CONSTANT FINAL)
    Q_PROPERTY(QString link MEMBER link CONSTANT FINAL)
    Q_PROPERTY(QString gitBranch MEMBER gitBranch CONSTANT FINAL)
    Q_PROPERTY(QString close MEMBER close CONSTANT FINAL)
    Q_PROPERTY(QString login MEMBER login CONSTANT FINAL)
    Q_PROPERTY(QString openInNew MEMBER openInNew CONSTANT FINAL)
    Q_PROPERTY(QString systemUpdate MEMBER systemUpdate CONSTANT FINAL)
    Q_PROPERTY(QString download MEMBER download CONSTANT FINAL)
    Q_PROPERTY(QString errorOutline MEMBER errorOutline CONSTANT FINAL)
    Q_PROPERTY(QString checkCircle MEMBER checkCircle CONSTANT FINAL)
    Q_PROPERTY(QString business MEMBER business CONSTANT FINAL)
    Q_PROPERTY(QString search MEMBER search CONSTANT FINAL)
    Q_PROPERTY(QString folder MEMBER folder CONSTANT FINAL)
    Q_PROPERTY(QString terminal MEMBER terminal CONSTANT FINAL)
    Q_PROPERTY(QString build MEMBER build CONSTANT FINAL)
    Q_PROPERTY(QString settings MEMBER settings CONSTANT FINAL)
    Q_PROPERTY(QString addBusiness MEMBER addBusiness CONSTANT FINAL)
    Q_PROPERTY(QString unfoldMore MEMBER unfoldMore CONSTANT FINAL)
    Q_PROPERTY(QString refresh MEMBER refresh CONSTANT FINAL)
    Q_PROPERTY(QString helpOutline MEMBER helpOutline CONSTANT FINAL)
    Q_PROPERTY(QString taskAlt MEMBER taskAlt CONSTANT FINAL)
    Q_PROPERTY(QString arrowCircleUp MEMBER arrowCircleUp CONSTANT FINAL)
    Q_PROPERTY(QString cancel MEMBER cancel CONSTANT FINAL)
    Q_PROPERTY(QString block MEMBER block CONSTANT FINAL)
    Q_PROPERTY(QString logout MEMBER logout CONSTANT FINAL)
    Q_PROPERTY(QString code MEMBER code CONSTANT FINAL)
    Q_PROPERTY(QString clearAll MEMBER clearAll CONSTANT FINAL)
    Q_PROPERTY(QString lock MEMBER lock CONSTANT FINAL)
    Q_PROPERTY(QString android MEMBER android CONSTANT FINAL)
    Q_PROPERTY(QString filterList MEMBER filterList CONSTANT FINAL)
    Q_PROPERTY(QString deleteOutline MEMBER deleteOutline CONSTANT FINAL)
    Q_PROPERTY(QString info MEMBER info CONSTANT FINAL)
    Q_PROPERTY(QString adminPanel MEMBER adminPanel CONSTANT FINAL)
    // Settings and search.
    Q_PROPERTY(QString menuBook MEMBER menuBook CONSTANT FINAL)
    Q_PROPERTY(QString vpnLock MEMBER vpnLock CONSTANT FINAL)
    Q_PROPERTY(QString language MEMBER language CONSTANT FINAL)
    Q_PROPERTY(QString desktopWindows MEMBER desktopWindows CONSTANT FINAL)
    Q_PROPERTY(QString desktopAccessDisabled MEMBER desktopAccessDisabled CONSTANT FINAL)
    Q_PROPERTY(QString moreVert MEMBER moreVert CONSTANT FINAL)
    Q_PROPERTY(QString update MEMBER update CONSTANT FINAL)
    Q_PROPERTY(QString warning MEMBER warning CONSTANT FINAL)
    Q_PROPERTY(QString check MEMBER check CONSTANT FINAL)
    // Remote development.
    Q_PROPERTY(QString devices MEMBER devices CONSTANT FINAL)
    Q_PROPERTY(QString laptop MEMBER laptop CONSTANT FINAL)
    Q_PROPERTY(QString lan MEMBER lan CONSTANT FINAL)
    Q_PROPERTY(QString cloud MEMBER cloud CONSTANT FINAL)
    Q_PROPERTY(QString radioChecked MEMBER radioChecked CONSTANT FINAL)
    Q_PROPERTY(QString radioButtonOff MEMBER radioButtonOff CONSTANT FINAL)
    Q_PROPERTY(QString hub MEMBER hub CONSTANT FINAL)
    Q_PROPERTY(QString openInBrowser MEMBER openInBrowser CONSTANT FINAL)
    Q_PROPERTY(QString power MEMBER power CONSTANT FINAL)
    Q_PROPERTY(QString play MEMBER play CONSTANT FINAL)
    Q_PROPERTY(QString stop MEMBER stop CONSTANT FINAL)

public:
    QString moreHoriz = QStringLiteral(u"\ue5d3");
    QString playArrow = QStringLiteral(u"\ue037");
    QString add = QStringLiteral(u"\ue145");
    QString contentCopy = QStringLiteral(u"\ue14d");
    QString groupOff = QStringLiteral(u"\ue747");
    QString stopCircle = QStringLiteral(u"\uef71");
    QString expandMore = QStringLiteral(u"\ue5cf");
    QString expandLess = QStringLiteral(u"\ue5ce");
    QString radioUnchecked = QStringLiteral(u"\ue836");
    QString highlightOff = QStringLiteral(u"\ue888");
    QString removeCircleOutline = QStringLiteral(u"\ue15d");
    QString warningAmber = QStringLiteral(u"\uf083");
    QString pendingDots = QStringLiteral(u"\uef64");
    QString errorFilled = QStringLiteral(u"\ue000");
    QString link = QStringLiteral(u"\ue157");
    QString gitBranch = QStringLiteral(u"\ue86f");
    QString close = QStringLiteral(u"\ue5cd");
    QString login = QStringLiteral(u"\uea77");
    QString openInNew = QStringLiteral(u"\ue89e");
    QString systemUpdate = QStringLiteral(u"\ue62a");
    QString download = QStringLiteral(u"\uf090");
    QString errorOutline = QStringLiteral(u"\ue001");
    QString checkCircle = QStringLiteral(u"\ue86c");
    QString business = QStringLiteral(u"\ue0af");
    QString search = QStringLiteral(u"\ue8b6");
    QString folder = QStringLiteral(u"\ue2c7");
    QString terminal = QStringLiteral(u"\ueb8e");
    QString build = QStringLiteral(u"\ue869");
    QString settings = QStringLiteral(u"\ue8b8");
    QString addBusiness = QStringLiteral(u"\ue729");
    QString unfoldMore = QStringLiteral(u"\ue5d7");
    QString refresh = QStringLiteral(u"\ue5d5");
    QString helpOutline = QStringLiteral(u"\ue8fd");
    QString taskAlt = QStringLiteral(u"\ue2e6");
    QString arrowCircleUp = QStringLiteral(u"\uf182");
    QString cancel = QStringLiteral(u"\ue5c9");
    QString block = QStringLiteral(u"\ue14b");
    QString logout = QStringLiteral(u"\ue9ba");
    QString code = QStringLiteral(u"\ue86f");
    QString clearAll = QStringLiteral(u"\ue0b8");
    QString lock = QStringLiteral(u"\ue897");
    QString android = QStringLiteral(u"\ue859");
    QString filterList = QStringLiteral(u"\ue152");
    QString deleteOutline = QStringLiteral(u"\ue872");
    QString info = QStringLiteral(u"\ue88e");
    QString adminPanel = QStringLiteral(u"\uef3d");
    QString menuBook = QStringLiteral(u"\ue865");
    QString vpnLock = QStringLiteral(u"\ue62f");
    QString language = QStringLiteral(u"\ue894");
    QString desktopWindows = QStringLiteral(u"\ue30c");
    QString desktopAccessDisabled = QStringLiteral(u"\ue99d");
    QString moreVert = QStringLiteral(u"\ue5d4");
    QString update = QStringLiteral(u"\ue923");
    QString warning = QStringLiteral(u"\ue002");
    QString check = QStringLiteral(u"\ue5ca");
    QString devices = QStringLiteral(u"\ue1b1");
    QString laptop = QStringLiteral(u"\ue31e");
    QString lan = QStringLiteral(u"\ueb2f");
    QString cloud = QStringLiteral(u"\ue2bd");
    QString radioChecked = QStringLiteral(u"\ue837");
    QString radioButtonOff = QStringLiteral(u"\ue836");
    QString hub = QStringLiteral(u"\ue9f4");
    QString openInBrowser = QStringLiteral(u"\ue89d");
    QString power = QStringLiteral(u"\ue8ac");
    QString play = QStringLiteral(u"\ue037");
    QString stop = QStringLiteral(u"\ue047");

    explicit Icons(QObject* parent) : QObject(parent) {}
    static Icons* create(QQmlEngine*, QJSEngine*) { return new Icons(nullptr); }
};
