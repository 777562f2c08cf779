#pragma once

#include <QObject>
#include <QPalette>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QJSEngine;
class QQmlEngine;

// The appearance the app shows and the design tokens of its components. Dark or light follows
// the system (the platform palette: Qt 6.4 has no colour-scheme hint); the environment
// variable ZEVURAR_APPEARANCE=dark|light forces one, for tests and screenshots.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)
    Q_PROPERTY(QString textFont READ textFont CONSTANT)
    Q_PROPERTY(QString iconFont READ iconFont CONSTANT)
    Q_PROPERTY(int buttonRadius READ buttonRadiusValue CONSTANT)
    Q_PROPERTY(int dialogRadius READ dialogRadiusValue CONSTANT)
    Q_PROPERTY(int messageBarRadius READ messageBarRadiusValue CONSTANT)
    Q_PROPERTY(int themeAnimationMs READ themeAnimationMsValue CONSTANT)
    Q_PROPERTY(QColor messageBarBackground READ messageBarBackground NOTIFY darkChanged)
    Q_PROPERTY(QColor messageBarForeground READ messageBarForeground NOTIFY darkChanged)

public:
    static constexpr int buttonRadius = 6;
    static constexpr int dialogRadius = 8;
    static constexpr int messageBarRadius = 12;
    static constexpr int themeAnimationMs = 200;
    static constexpr const char* appearanceVariable = "ZEVURAR_APPEARANCE";

    explicit Theme(QObject* parent);

    static Theme* instance();
    static Theme* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // Adds the fonts the app carries in its resources and makes the text font the default,
    // so the look does not depend on what the machine has. Safe to call more than once.
    static void loadFonts();
    // Begins adding those fonts on a worker thread (the font database is thread-safe);
    // loadFonts() waits for it and then sets the default font on the GUI thread.
    static void startLoadingFonts();
    // Qt 6.4 has no colour scheme query, so a dark appearance is read from the palette's
    // window colour.
    static bool isDarkPalette(const QPalette& palette);

    bool isDark() const { return m_dark; }
    int buttonRadiusValue() const { return buttonRadius; }
    int dialogRadiusValue() const { return dialogRadius; }
    int messageBarRadiusValue() const { return messageBarRadius; }
    int themeAnimationMsValue() const { return themeAnimationMs; }
    QString textFont() const;
    QString iconFont() const;
    // The message bar is inverted against the theme and does not come from the palette.
    QColor messageBarBackground() const;
    QColor messageBarForeground() const;

    // Re-reads the system appearance (also done on every platform palette change). With a
    // cross-fade host the change waits for it (at most 500 ms): the host pictures the old look
    // first, then applies the change and fades the picture out.
    void refresh();

    // The root view's cross-fade announces itself; without one a change applies at once.
    Q_INVOKABLE void setCrossFadeHost(bool present) { m_crossFadeHost = present; }
    // Applies a change that waits for the cross-fade host.
    Q_INVOKABLE void applyPending();

Q_SIGNALS:
    void darkChanged();
    // A change of appearance waits for the cross-fade host to call applyPending().
    void changeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(bool dark);

    bool m_dark = false;
    bool m_crossFadeHost = false;
    std::optional<bool> m_pending;
};
