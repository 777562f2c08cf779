// The baseline: a Qt Quick window that shows one rectangle, built like the app. Prints
// "first-frame" when its first frame has been drawn, then idles until it is ended.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QQuickView view;
    view.resize(1180, 780);
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nRectangle { color: '#F2F1ED' }\n", QUrl());
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (!item)
        return 1;
    view.setContent(QUrl(), &component, item);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [] {
            static bool reported = false;
            if (reported)
                return;
            reported = true;
            std::fputs("first-frame\n", stdout);
            std::fflush(stdout);
        },
        Qt::QueuedConnection);
    view.show();
    return application.exec();
}
