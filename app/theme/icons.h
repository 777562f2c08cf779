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
    Q_PROPERTY(QString close MEMBER close CONSTANT)
    Q_PROPERTY(QString login MEMBER login CONSTANT)
    Q_PROPERTY(QString openInNew MEMBER openInNew CONSTANT)
    Q_PROPERTY(QString systemUpdate MEMBER systemUpdate CONSTANT)
    Q_PROPERTY(QString download MEMBER download CONSTANT)
    Q_PROPERTY(QString errorOutline MEMBER errorOutline CONSTANT)
    Q_PROPERTY(QString checkCircle MEMBER checkCircle CONSTANT)
    Q_PROPERTY(QString business MEMBER business CONSTANT)
    Q_PROPERTY(QString search MEMBER search CONSTANT)

public:
    QString close = QStringLiteral(u"\ue5cd");
    QString login = QStringLiteral(u"\uea77");
    QString openInNew = QStringLiteral(u"\ue89e");
    QString systemUpdate = QStringLiteral(u"\ue62a");
    QString download = QStringLiteral(u"\uf090");
    QString errorOutline = QStringLiteral(u"\ue001");
    QString checkCircle = QStringLiteral(u"\ue86c");
    QString business = QStringLiteral(u"\ue0af");
    QString search = QStringLiteral(u"\ue8b6");

    explicit Icons(QObject* parent) : QObject(parent) {}
    static Icons* create(QQmlEngine*, QJSEngine*) { return new Icons(nullptr); }
};
