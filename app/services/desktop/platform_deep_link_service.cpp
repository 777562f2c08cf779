#include "services/desktop/platform_deep_link_service.h"

#include "core/fk_logger.h"
#include "system/platform_services.h"

PlatformDeepLinkService::PlatformDeepLinkService(DeepLinkReceiver* receiver, QObject* parent)
    : QObject(parent), m_receiver(receiver) {}

QCoro::Task<> PlatformDeepLinkService::initialize() {
    if (!m_receiver)
        co_return;
    const QString initial = m_receiver->initialLink();
    if (!initial.isEmpty())
        handleUri(initial);
    if (!m_subscription)
        m_subscription =
            connect(m_receiver, &DeepLinkReceiver::linkReceived, this, &PlatformDeepLinkService::handleUri);
}

std::optional<OstrovaDeepLink> PlatformDeepLinkService::consumePendingLink() {
    auto link = std::exchange(m_pendingLink, std::nullopt);
    if (link)
        Q_EMIT pendingLinkChanged();
    return link;
}

void PlatformDeepLinkService::handleUri(const QString& uri) {
    const auto link = parseOstrovaDeepLink(uri);
    if (!link)
        return;
    m_pendingLink = link;
    Q_EMIT pendingLinkChanged();
    if (!m_onLink)
        return;
    try {
        m_onLink(*link);
    } catch (...) {
        FkLogger::error(QStringLiteral("[DeepLink] Handling a link failed"), std::current_exception());
    }
}
