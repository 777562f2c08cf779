#pragma once

#include "system/url_opener.h"

#include <QList>

class RecordingUrlOpener final : public UrlOpener {
public:
    QList<QUrl> opened;
    bool result = true;
    bool openUrl(const QUrl& url) override {
        opened.append(url);
        return result;
    }
};
