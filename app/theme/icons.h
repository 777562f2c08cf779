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
    Q_PROPERTY(QString moreHoriz MEMBER moreHoriz CONSTANT)
    Q_PROPERTY(QString playArrow MEMBER playArrow CONSTANT)
    Q_PROPERTY(QString add MEMBER add CONSTANT)
    Q_PROPERTY(QString contentCopy MEMBER contentCopy CONSTANT)
    Q_PROPERTY(QString groupOff MEMBER groupOff CONSTANT)
    Q_PROPERTY(QString stopCircle MEMBER stopCircle CONSTANT)
    Q_PROPERTY(QString expandMore MEMBER expandMore CONSTANT)
    Q_PROPERTY(QString expandLess MEMBER expandLess CONSTANT)
    Q_PROPERTY(QString radioUnchecked MEMBER radioUnchecked CONSTANT)
    Q_PROPERTY(QString highlightOff MEMBER highlightOff CONSTANT)
    Q_PROPERTY(QString removeCircleOutline MEMBER removeCircleOutline CONSTANT)
    Q_PROPERTY(QString warningAmber MEMBER warningAmber CONSTANT)
    Q_PROPERTY(QString pendingDots MEMBER pendingDots CONSTANT)
    Q_PROPERTY(QString errorFilled MEMBER errorFilled CONSTANT)
    Q_PROPERTY(QString link MEMBER link CONSTANT)
    Q_PROPERTY(QString gitBranch MEMBER gitBranch CONSTANT)
    Q_PROPERTY(QString close MEMBER close CONSTANT)
    Q_PROPERTY(QString login MEMBER login CONSTANT)
    Q_PROPERTY(QString openInNew MEMBER openInNew CONSTANT)
    Q_PROPERTY(QString systemUpdate MEMBER systemUpdate CONSTANT)
    Q_PROPERTY(QString download MEMBER download CONSTANT)
    Q_PROPERTY(QString errorOutline MEMBER errorOutline CONSTANT)
    Q_PROPERTY(QString checkCircle MEMBER checkCircle CONSTANT)
    Q_PROPERTY(QString business MEMBER business CONSTANT)
    Q_PROPERTY(QString search MEMBER search CONSTANT)
    Q_PROPERTY(QString folder MEMBER folder CONSTANT)
    Q_PROPERTY(QString terminal MEMBER terminal CONSTANT)
    Q_PROPERTY(QString build MEMBER build CONSTANT)
    Q_PROPERTY(QString settings MEMBER settings CONSTANT)
    Q_PROPERTY(QString addBusiness MEMBER addBusiness CONSTANT)
    Q_PROPERTY(QString unfoldMore MEMBER unfoldMore CONSTANT)
    Q_PROPERTY(QString refresh MEMBER refresh CONSTANT)
    Q_PROPERTY(QString helpOutline MEMBER helpOutline CONSTANT)
    Q_PROPERTY(QString taskAlt MEMBER taskAlt CONSTANT)
    Q_PROPERTY(QString arrowCircleUp MEMBER arrowCircleUp CONSTANT)
    Q_PROPERTY(QString cancel MEMBER cancel CONSTANT)
    Q_PROPERTY(QString block MEMBER block CONSTANT)
    Q_PROPERTY(QString logout MEMBER logout CONSTANT)
    Q_PROPERTY(QString code MEMBER code CONSTANT)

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

    explicit Icons(QObject* parent) : QObject(parent) {}
    static Icons* create(QQmlEngine*, QJSEngine*) { return new Icons(nullptr); }
};
