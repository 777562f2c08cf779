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
    // The root object follows the window, as in the app: with the default mode the view would
    // take the size of the rectangle, which has none, and show a 1 x 1 window.
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1180, 780);
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nRectangle { color: '#F2F1ED' }\n", QUrl());
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (!item)
        return 1;
    view.setContent(QUrl(), &component, item);
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [&view] {
            static bool reported = false;
            if (reported)
                return;
            reported = true;
            // A window of another size than the app's would make the comparison meaningless.
            if (view.size() != QSize(1180, 780)) {
                std::fprintf(stderr, "bench_startup_bare: the window is %d x %d, not 1180 x 780\n",
                             view.width(), view.height());
                QCoreApplication::exit(1);
                return;
            }
            std::fputs("first-frame\n", stdout);
            std::fflush(stdout);
        },
        Qt::QueuedConnection);
    view.show();
    return application.exec();
}
