#include "app_main.h"

#include <QQuickView>
#include <QUrl>

extern "C" int zevurar_app_main(QQuickView* view, const QStringList* arguments) {
    Q_UNUSED(arguments);
    view->setSource(QUrl(QStringLiteral("qrc:/Zevurar/Main.qml")));
    return view->status() == QQuickView::Error ? 1 : 0;
}
