#include "theme.h"

#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QJSEngine>
#include <QTimer>
#include <future>
#include <mutex>

namespace {
const char* const kFontFiles[] = {
    ":/Zevurar/fonts/Inter-Regular.otf",   ":/Zevurar/fonts/Inter-Medium.otf",
    ":/Zevurar/fonts/Inter-SemiBold.otf",  ":/Zevurar/fonts/Inter-Bold.otf",
    ":/Zevurar/fonts/Inter-ExtraBold.otf", ":/Zevurar/fonts/MaterialIcons-Regular.ttf",
};

void addCarriedFonts() {
    for (const char* file : kFontFiles) {
        if (QFontDatabase::addApplicationFont(QString::fromLatin1(file)) < 0)
            qWarning("Theme: the font %s could not be added", file);
    }
}

struct FontLoading {
    std::mutex mutex;
    std::future<void> started;
    bool done = false;
};

FontLoading& fontLoading() {
    static FontLoading loading;
    return loading;
}
} // namespace

Theme::Theme(QObject* parent) : QObject(parent) {
    refresh();
    if (qApp)
        qApp->installEventFilter(this);
}

Theme* Theme::instance() {
    static Theme* theme = new Theme(nullptr);
    return theme;
}

Theme* Theme::create(QQmlEngine*, QJSEngine*) {
    Theme* theme = instance();
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

void Theme::startLoadingFonts() {
    FontLoading& loading = fontLoading();
    const std::lock_guard lock(loading.mutex);
    if (loading.done || loading.started.valid())
        return;
    // Reading the font files fills the font database (fontconfig) and takes several
    // milliseconds that the start-up steps before the root view can run beside.
    loading.started = std::async(std::launch::async, addCarriedFonts);
}

void Theme::finishLoadingFonts() {
    FontLoading& loading = fontLoading();
    const std::lock_guard lock(loading.mutex);
    if (loading.started.valid())
        loading.started.wait();
}

void Theme::loadFonts() {
    FontLoading& loading = fontLoading();
    {
        const std::lock_guard lock(loading.mutex);
        if (loading.done)
            return;
        loading.done = true;
        if (loading.started.valid())
            loading.started.get();
        else
            addCarriedFonts();
    }
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    font.setHintingPreference(QFont::PreferNoHinting);
    QGuiApplication::setFont(font);
}

bool Theme::isDarkPalette(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

QString Theme::textFont() const { return QStringLiteral("Inter"); }
QString Theme::iconFont() const { return QStringLiteral("Material Icons"); }

QColor Theme::messageBarBackground() const { return QColor(m_dark ? "#F2F1ED" : "#12151A"); }
QColor Theme::messageBarForeground() const { return QColor(m_dark ? "#15181D" : "#F2F1ED"); }

void Theme::refresh() {
    const QString forced = qEnvironmentVariable(appearanceVariable).trimmed().toLower();
    bool dark = false;
    if (forced == QLatin1String("dark"))
        dark = true;
    else if (forced == QLatin1String("light"))
        dark = false;
    else
        dark = qApp ? isDarkPalette(QGuiApplication::palette()) : false;
    if (dark == m_dark && !m_pending)
        return;
    if (!m_crossFadeHost) {
        apply(dark);
        return;
    }
    const bool waiting = m_pending.has_value();
    m_pending = dark;
    if (waiting)
        return;
    Q_EMIT changeRequested();
    // A host that never answers must not keep the old look.
    QTimer::singleShot(500, this, &Theme::applyPending);
}

void Theme::applyPending() {
    if (m_pending)
        apply(*std::exchange(m_pending, std::nullopt));
}

void Theme::apply(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged();
}

bool Theme::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        refresh();
    return QObject::eventFilter(watched, event);
}
