#pragma once

#include "system/url_opener.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <functional>

// Stands in for the user's browser: loads the address and follows redirects as a browser
// does, without running the app's code. Keeps what it was shown last. `rewriteCallback` may
// change the provider's redirect into the app, as an attacker in the middle could.
class TestBrowser final : public UrlOpener {
public:
    QList<QUrl> opened;
    std::function<QUrl(QUrl)> rewriteCallback;
    QUrl callbackUrl; // the provider's redirect into the app, as the provider sent it
    QUrl finalUrl;
    int finalStatus = 0;
    QByteArray finalBody;
    int pagesLoaded = 0;

    bool openUrl(const QUrl& url) override {
        opened.append(url);
        load(url);
        return true;
    }

private:
    void load(const QUrl& url) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(30000);
        QNetworkReply* reply = m_network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            if (status >= 300 && status < 400 && location.isValid()) {
                QUrl next = reply->url().resolved(location);
                if (next.path() == QLatin1String("/auth/callback")) {
                    callbackUrl = next;
                    if (rewriteCallback)
                        next = rewriteCallback(next);
                }
                load(next);
                return;
            }
            finalUrl = reply->url();
            finalStatus = status;
            finalBody = reply->readAll();
            ++pagesLoaded;
        });
    }

    QNetworkAccessManager m_network;
};
