// The baseline: a Qt Quick window built like the app that shows what the app's start screen
// shows of text: a background and one line in the app's text font (Inter, from the same file
// the app carries), so both pay for loading the font engine at their first text layout. Prints
// "first-frame" when its first frame has been drawn, then idles until it is ended.
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (QFontDatabase::addApplicationFont(QStringLiteral(INTER_FONT_FILE)) < 0) {
        std::fprintf(stderr, "bench_startup_bare: the font %s did not load\n", INTER_FONT_FILE);
        return 1;
    }
    // The app's default font, as it sets it.
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    font.setHintingPreference(QFont::PreferNoHinting);
    QGuiApplication::setFont(font);
    QQuickView view;
    // The root object follows the window, as in the app: with the default mode the view would
    // take the size of the rectangle, which has none, and show a 1 x 1 window.
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1180, 780);
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\n"
                      "Rectangle {\n"
                      "  color: '#F2F1ED'\n"
                      "  Text {\n"
                      "    anchors.centerIn: parent\n"
                      "    textFormat: Text.PlainText\n"
                      "    text: 'Signing in and preparing local workspace...'\n"
                      "    color: '#15181D'\n"
                      "    font.pixelSize: 14\n"
                      "  }\n"
                      "}\n",
                      QUrl());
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
