#pragma once

#include "models/ostrova_deep_link.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class DeepLinkReceiver;

// Receives the app's links (the launch link and every later one), keeps the latest accepted
// one as pending until the main window has acted on it, and hands each to the listener.
class PlatformDeepLinkService : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void(const OstrovaDeepLink&)>;

    // `receiver` may be null when the host offers no links; it must outlive the service.
    explicit PlatformDeepLinkService(DeepLinkReceiver* receiver, QObject* parent = nullptr);

    // Takes the launch link and subscribes to later ones (once).
    QCoro::Task<> initialize();

    std::optional<OstrovaDeepLink> pendingLink() const { return m_pendingLink; }
    std::optional<OstrovaDeepLink> consumePendingLink();

    // The main window's handler; called for every accepted link from then on.
    void setOnLink(Listener listener) { m_onLink = std::move(listener); }

Q_SIGNALS:
    void pendingLinkChanged();

private:
    void handleUri(const QString& uri);

    QPointer<DeepLinkReceiver> m_receiver;
    QMetaObject::Connection m_subscription;
    std::optional<OstrovaDeepLink> m_pendingLink;
    Listener m_onLink;
};
