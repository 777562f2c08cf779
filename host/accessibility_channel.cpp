#include "accessibility_channel.h"

#include <QAccessible>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcAccessibility, "wendmark.accessibility")
}

AccessibilityChannel::AccessibilityChannel(std::function<bool()> engineRunning, QObject* parent)
    : QObject(parent), m_engineRunning(std::move(engineRunning)) {}

AccessibilityChannel::Result AccessibilityChannel::invokeMethod(const QString& method,
                                                                const QVariant& arguments) {
    Q_UNUSED(arguments);
    if (method == QLatin1String("enableEnhancedUserInterface"))
        return {true, enableSemanticsForE2e()};
    return {false, {}};
}

bool AccessibilityChannel::enableSemanticsForE2e() {
    if (!m_engineRunning || !m_engineRunning())
        return false;
    if (!m_applied) {
        // Off and on again, so that a tree switched on before the view loaded is rebuilt.
        // Whether a platform bridge then reports it active depends on the desktop (an offscreen
        // session has none); the switch itself is what the channel answers for.
        if (QAccessible::isActive())
            QAccessible::setActive(false);
        QAccessible::setActive(true);
        m_applied = true;
        m_semanticsEnabled = true;
        qCInfo(lcAccessibility, "Wendmark e2e semantics enabled");
    }
    return m_semanticsEnabled;
}
