#include "system/url_opener.h"

#include <QDesktopServices>

bool DesktopUrlOpener::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }
