#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QJSEngine;
class QQmlEngine;

// The named colours of one appearance. Views take every colour from here by its role,
// never a literal, so that both appearances stay complete.
class AppColorPalette {
    Q_GADGET
    QML_VALUE_TYPE(appColorPalette)
    Q_PROPERTY(QColor background MEMBER background CONSTANT FINAL)
    Q_PROPERTY(QColor backgroundAlt MEMBER backgroundAlt CONSTANT FINAL)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT FINAL)
    Q_PROPERTY(QColor sidebar MEMBER sidebar CONSTANT FINAL)
    Q_PROPERTY(QColor surfaceMuted MEMBER surfaceMuted CONSTANT FINAL)
    Q_PROPERTY(QColor panel MEMBER panel CONSTANT FINAL)
    Q_PROPERTY(QColor backgroundDeep MEMBER backgroundDeep CONSTANT FINAL)
    Q_PROPERTY(QColor primary MEMBER primary CONSTANT FINAL)
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT FINAL)
    Q_PROPERTY(QColor neutral MEMBER neutral CONSTANT FINAL)
    Q_PROPERTY(QColor primarySoft MEMBER primarySoft CONSTANT FINAL)
    Q_PROPERTY(QColor accentSoft MEMBER accentSoft CONSTANT FINAL)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary CONSTANT FINAL)
    Q_PROPERTY(QColor textPrimary MEMBER textPrimary CONSTANT FINAL)
    Q_PROPERTY(QColor textSecondary MEMBER textSecondary CONSTANT FINAL)
    Q_PROPERTY(QColor textMuted MEMBER textMuted CONSTANT FINAL)
    Q_PROPERTY(QColor border MEMBER border CONSTANT FINAL)
    Q_PROPERTY(QColor borderStrong MEMBER borderStrong CONSTANT FINAL)
    Q_PROPERTY(QColor success MEMBER success CONSTANT FINAL)
    Q_PROPERTY(QColor warning MEMBER warning CONSTANT FINAL)
    Q_PROPERTY(QColor danger MEMBER danger CONSTANT FINAL)
    Q_PROPERTY(QColor info MEMBER info CONSTANT FINAL)
    Q_PROPERTY(QColor onFilled MEMBER onFilled CONSTANT FINAL)
    Q_PROPERTY(QColor shadow MEMBER shadow CONSTANT FINAL)
    Q_PROPERTY(QColor successSoft MEMBER successSoft CONSTANT FINAL)
    Q_PROPERTY(QColor successStrong MEMBER successStrong CONSTANT FINAL)
    Q_PROPERTY(QColor dangerSoft MEMBER dangerSoft CONSTANT FINAL)
    Q_PROPERTY(QColor warningStrong MEMBER warningStrong CONSTANT FINAL)
    Q_PROPERTY(QColor toastBackground MEMBER toastBackground CONSTANT FINAL)
    Q_PROPERTY(QColor toastBorder MEMBER toastBorder CONSTANT FINAL)
    Q_PROPERTY(QColor toastText MEMBER toastText CONSTANT FINAL)
    Q_PROPERTY(QColor toastTextSecondary MEMBER toastTextSecondary CONSTANT FINAL)
    Q_PROPERTY(QColor toastLink MEMBER toastLink CONSTANT FINAL)
    Q_PROPERTY(QColor toastControlHover MEMBER toastControlHover CONSTANT FINAL)
    Q_PROPERTY(bool dark MEMBER dark CONSTANT FINAL)

public:
    QColor background, backgroundAlt, surface, sidebar, surfaceMuted, panel, backgroundDeep;
    QColor primary, accent, neutral, primarySoft, accentSoft, onPrimary;
    QColor textPrimary, textSecondary, textMuted, border, borderStrong;
    QColor success, warning, danger, info;
    QColor onFilled, shadow, successSoft, successStrong, dangerSoft, warningStrong;
    // The platform toast keeps its own neutral palette, apart from the app's warm greys.
    QColor toastBackground, toastBorder, toastText, toastTextSecondary, toastLink, toastControlHover;
    bool dark = false;

    static const AppColorPalette& light();
    static const AppColorPalette& darkPalette();
    static const AppColorPalette& forDark(bool dark) { return dark ? darkPalette() : light(); }

    bool operator==(const AppColorPalette& other) const { return dark == other.dark; }
};

// The palette the screens read. `current` follows the brightness the root view last recorded
// (syncBrightness); before the first record it follows the system appearance, so code that
// runs before the first frame already picks the right colours.
class AppColors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(AppColorPalette current READ current NOTIFY changed FINAL)
    Q_PROPERTY(bool dark READ isDark NOTIFY changed FINAL)
    Q_PROPERTY(QColor background READ background NOTIFY changed FINAL)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed FINAL)
    Q_PROPERTY(QColor surfaceMuted READ surfaceMuted NOTIFY changed FINAL)
    Q_PROPERTY(QColor panel READ panel NOTIFY changed FINAL)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed FINAL)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed FINAL)
    Q_PROPERTY(QColor primarySoft READ primarySoft NOTIFY changed FINAL)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed FINAL)
    Q_PROPERTY(QColor textPrimary READ textPrimary NOTIFY changed FINAL)
    Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY changed FINAL)
    Q_PROPERTY(QColor border READ border NOTIFY changed FINAL)
    Q_PROPERTY(QColor success READ success NOTIFY changed FINAL)
    Q_PROPERTY(QColor warning READ warning NOTIFY changed FINAL)
    Q_PROPERTY(QColor danger READ danger NOTIFY changed FINAL)

public:
    enum class Brightness { Light, Dark };
    Q_ENUM(Brightness)

    // No default constructor: QML takes the shared instance from create().
    explicit AppColors(QObject* parent);

    static AppColors* instance();
    static AppColors* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    const AppColorPalette& current() const;
    bool isDark() const { return current().dark; }
    // The palette of a theme of that brightness.
    Q_INVOKABLE AppColorPalette of(bool dark) const { return AppColorPalette::forDark(dark); }
    // Records the brightness of the theme actually shown.
    Q_INVOKABLE void syncBrightness(bool dark);

    QColor background() const { return current().background; }
    QColor surface() const { return current().surface; }
    QColor surfaceMuted() const { return current().surfaceMuted; }
    QColor panel() const { return current().panel; }
    QColor primary() const { return current().primary; }
    QColor accent() const { return current().accent; }
    QColor primarySoft() const { return current().primarySoft; }
    QColor onPrimary() const { return current().onPrimary; }
    QColor textPrimary() const { return current().textPrimary; }
    QColor textSecondary() const { return current().textSecondary; }
    QColor border() const { return current().border; }
    QColor success() const { return current().success; }
    QColor warning() const { return current().warning; }
    QColor danger() const { return current().danger; }

Q_SIGNALS:
    void changed();

private:
    std::optional<Brightness> m_recorded;
};
