#pragma once

#include "system/url_opener.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

// Stands in for the user's browser: loads the address and follows redirects as a browser
// does, without running the app's code. Keeps what it was shown last.
class TestBrowser final : public UrlOpener {
public:
    QList<QUrl> opened;
    QUrl finalUrl;
    int finalStatus = 0;
    QByteArray finalBody;
    int pagesLoaded = 0;

    bool openUrl(const QUrl& url) override {
        opened.append(url);
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setTransferTimeout(10000);
        QNetworkReply* reply = m_network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            finalUrl = reply->url();
            finalStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            finalBody = reply->readAll();
            ++pagesLoaded;
            reply->deleteLater();
        });
        return true;
    }

private:
    QNetworkAccessManager m_network;
};
