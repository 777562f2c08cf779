#include "app_colors.h"

#include "theme/theme.h"

#include <QJSEngine>

namespace {
AppColorPalette makePalette(bool dark, std::initializer_list<const char*> hex) {
    AppColorPalette p;
    QColor* fields[] = {
        &p.background,     &p.backgroundAlt, &p.surface,       &p.sidebar,   &p.surfaceMuted, &p.panel,
        &p.backgroundDeep, &p.primary,       &p.accent,        &p.neutral,   &p.primarySoft,  &p.accentSoft,
        &p.onPrimary,      &p.textPrimary,   &p.textSecondary, &p.textMuted, &p.border,       &p.borderStrong,
        &p.success,        &p.warning,       &p.danger,        &p.info};
    static_assert(std::size(fields) == 22);
    Q_ASSERT(hex.size() == 22);
    int i = 0;
    for (const char* value : hex)
        *fields[i++] = QColor(QLatin1String(value));
    p.dark = dark;
    // Colours that do not change with the appearance.
    p.onFilled = QColor(QLatin1String("#FFFFFF"));
    p.shadow = QColor(QLatin1String("#000000"));
    p.successStrong = QColor(QLatin1String("#5ACBA8"));
    p.dangerSoft = QColor(QLatin1String("#FF7F8B"));
    p.warningStrong = QColor(QLatin1String("#B45309"));
    if (dark) {
        // Tinted so that the chip takes the tone of whatever panel it lies on.
        p.successSoft = p.success;
        p.successSoft.setAlphaF(0.12);
    } else {
        p.successSoft = QColor(QLatin1String("#E8F7F1"));
    }
    const auto pick = [dark](const char* darkValue, const char* lightValue) {
        return QColor(QLatin1String(dark ? darkValue : lightValue));
    };
    p.toastBackground = pick("#1F2430", "#FFFFFF");
    p.toastBorder = pick("#343B4A", "#E2E5EB");
    p.toastText = pick("#F3F5F9", "#151A23");
    p.toastTextSecondary = pick("#AEB6C5", "#5B6472");
    p.toastLink = pick("#7EA6FF", "#2F6BFF");
    p.toastControlHover = pick("#343B4A", "#EEF0F4");
    return p;
}
} // namespace

const AppColorPalette& AppColorPalette::light() {
    static const AppColorPalette palette = makePalette(
        false, {"#F2F1ED", "#E8E6E1", "#FFFDF9", "#FFFFFF", "#E7E5E0", "#FBFAF7", "#F2F1ED", "#3B82F6",
                "#059669", "#6B7280", "#DBEAFE", "#DDF6EC", "#FFFFFF", "#15181D", "#3F4650", "#6B7280",
                "#E4E1DA", "#D0CCC3", "#059669", "#D97706", "#DC2626", "#3B82F6"});
    return palette;
}

const AppColorPalette& AppColorPalette::darkPalette() {
    static const AppColorPalette palette = makePalette(
        true, {"#15181D", "#1C2026", "#1C2026", "#232830", "#2A3038", "#1C2026", "#12151A", "#60A5FA",
               "#34D399", "#8E8A82", "#1E3A5F", "#12352C", "#15181D", "#F2F1ED", "#C4C1B8", "#8E8A82",
               "#2E343C", "#3D4450", "#34D399", "#F59E0B", "#F87171", "#60A5FA"});
    return palette;
}

AppColors::AppColors(QObject* parent) : QObject(parent) {
    // Until the root view records a brightness, the palette follows the system's.
    connect(Theme::instance(), &Theme::darkChanged, this, [this] {
        if (!m_recorded)
            Q_EMIT changed();
    });
}

AppColors* AppColors::instance() {
    static AppColors* colors = new AppColors(nullptr);
    return colors;
}

AppColors* AppColors::create(QQmlEngine*, QJSEngine*) {
    AppColors* colors = instance();
    QJSEngine::setObjectOwnership(colors, QJSEngine::CppOwnership);
    return colors;
}

const AppColorPalette& AppColors::current() const {
    if (m_recorded)
        return AppColorPalette::forDark(*m_recorded == Brightness::Dark);
    return AppColorPalette::forDark(Theme::instance()->isDark());
}

void AppColors::syncBrightness(bool dark) {
    const Brightness next = dark ? Brightness::Dark : Brightness::Light;
    const bool before = isDark();
    const bool first = !m_recorded;
    m_recorded = next;
    if (first || before != dark)
        Q_EMIT changed();
}
