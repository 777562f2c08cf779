#include "app_main.h"

#include <QGuiApplication>
#include <QQuickView>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QQuickView view;
    view.setTitle(QStringLiteral("Ostrova"));
    view.setMinimumSize(QSize(720, 520));
    const QStringList arguments = application.arguments().mid(1);
    if (zevurar_app_main(&view, &arguments) != 0)
        return 1;
    view.show();
    return application.exec();
}
