#pragma once

#include <QStringList>

class QQuickView;

// The App library's entry point, called by the host once its window and platform services
// exist. Returns 0 when start-up succeeded and the root view runs.
extern "C" int zevurar_app_main(QQuickView* view, const QStringList* arguments);
