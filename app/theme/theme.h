#pragma once

#include <QObject>
#include <QPalette>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QJSEngine;
class QQmlEngine;

// The design tokens views use instead of literals, also for C++ that lays out or checks views.
namespace design {
inline constexpr int spacingXxs = 2;
inline constexpr int spacingXxsPlus = 3;
inline constexpr int spacingXs = 4;
inline constexpr int spacingXsPlus = 5;
inline constexpr int spacingS = 6;
inline constexpr int spacingM = 8;
inline constexpr int spacingMPlus = 10;
inline constexpr int spacingL = 12;
inline constexpr int spacingLPlus = 14;
inline constexpr int spacingXl = 16;
inline constexpr int spacingXlPlus = 18;
inline constexpr int spacingXxl = 20;
inline constexpr int spacingXxlPlus = 22;
inline constexpr int spacingXxxl = 24;
inline constexpr int spacingXxxlPlus = 28;
inline constexpr int spacingHuge = 32;
inline constexpr int spacingHugePlus = 36;
inline constexpr int spacingPage = 40;

inline constexpr int fontSizeXxs = 10;
inline constexpr int fontSizeXs = 11;
inline constexpr int fontSizeS = 12;
inline constexpr int fontSizeM = 13;
inline constexpr int fontSizeBody = 14;
inline constexpr int fontSizeBodyLarge = 15;
inline constexpr int fontSizeSubtitle = 16;
inline constexpr int fontSizeSubtitleLarge = 17;
inline constexpr int fontSizeTitleSmall = 18;
inline constexpr int fontSizeTitle = 20;
inline constexpr int fontSizeTitleLarge = 22;
inline constexpr int fontSizeHeadline = 24;
inline constexpr int fontSizeDisplay = 28;

inline constexpr int radiusXxs = 2;
inline constexpr int radiusXs = 5;
inline constexpr int radiusS = 6;
inline constexpr int radiusM = 8;
inline constexpr int radiusIconTile = 9;
inline constexpr int radiusMPlus = 10;
inline constexpr int radiusL = 12;
inline constexpr int radiusXl = 14;
inline constexpr int radiusXxl = 16;
} // namespace design

// The appearance the app shows and the design tokens of its components. Dark or light follows
// the system (the platform palette: Qt 6.4 has no colour-scheme hint); the environment
// variable ZEVURAR_APPEARANCE=dark|light forces one, for tests and screenshots.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged FINAL)
    Q_PROPERTY(QString textFont READ textFont CONSTANT FINAL)
    Q_PROPERTY(QString iconFont READ iconFont CONSTANT FINAL)
    // Spacing steps (px): gaps between items and the paddings inside them.
    Q_PROPERTY(int spacingXxs MEMBER m_spacingXxs CONSTANT FINAL)
    Q_PROPERTY(int spacingXxsPlus MEMBER m_spacingXxsPlus CONSTANT FINAL)
    Q_PROPERTY(int spacingXs MEMBER m_spacingXs CONSTANT FINAL)
    Q_PROPERTY(int spacingXsPlus MEMBER m_spacingXsPlus CONSTANT FINAL)
    Q_PROPERTY(int spacingS MEMBER m_spacingS CONSTANT FINAL)
    Q_PROPERTY(int spacingM MEMBER m_spacingM CONSTANT FINAL)
    Q_PROPERTY(int spacingMPlus MEMBER m_spacingMPlus CONSTANT FINAL)
    Q_PROPERTY(int spacingL MEMBER m_spacingL CONSTANT FINAL)
    Q_PROPERTY(int spacingLPlus MEMBER m_spacingLPlus CONSTANT FINAL)
    Q_PROPERTY(int spacingXl MEMBER m_spacingXl CONSTANT FINAL)
    Q_PROPERTY(int spacingXlPlus MEMBER m_spacingXlPlus CONSTANT FINAL)
    Q_PROPERTY(int spacingXxl MEMBER m_spacingXxl CONSTANT FINAL)
    Q_PROPERTY(int spacingXxlPlus MEMBER m_spacingXxlPlus CONSTANT FINAL)
    Q_PROPERTY(int spacingXxxl MEMBER m_spacingXxxl CONSTANT FINAL)
    Q_PROPERTY(int spacingXxxlPlus MEMBER m_spacingXxxlPlus CONSTANT FINAL)
    Q_PROPERTY(int spacingHuge MEMBER m_spacingHuge CONSTANT FINAL)
    Q_PROPERTY(int spacingHugePlus MEMBER m_spacingHugePlus CONSTANT FINAL)
    Q_PROPERTY(int spacingPage MEMBER m_spacingPage CONSTANT FINAL)
    // The type scale (pixel sizes); 14 is the body text every Text starts from.
    Q_PROPERTY(int fontSizeXxs MEMBER m_fontSizeXxs CONSTANT FINAL)
    Q_PROPERTY(int fontSizeXs MEMBER m_fontSizeXs CONSTANT FINAL)
    Q_PROPERTY(int fontSizeS MEMBER m_fontSizeS CONSTANT FINAL)
    Q_PROPERTY(int fontSizeM MEMBER m_fontSizeM CONSTANT FINAL)
    Q_PROPERTY(int fontSizeBody MEMBER m_fontSizeBody CONSTANT FINAL)
    Q_PROPERTY(int fontSizeBodyLarge MEMBER m_fontSizeBodyLarge CONSTANT FINAL)
    Q_PROPERTY(int fontSizeSubtitle MEMBER m_fontSizeSubtitle CONSTANT FINAL)
    Q_PROPERTY(int fontSizeSubtitleLarge MEMBER m_fontSizeSubtitleLarge CONSTANT FINAL)
    Q_PROPERTY(int fontSizeTitleSmall MEMBER m_fontSizeTitleSmall CONSTANT FINAL)
    Q_PROPERTY(int fontSizeTitle MEMBER m_fontSizeTitle CONSTANT FINAL)
    Q_PROPERTY(int fontSizeTitleLarge MEMBER m_fontSizeTitleLarge CONSTANT FINAL)
    Q_PROPERTY(int fontSizeHeadline MEMBER m_fontSizeHeadline CONSTANT FINAL)
    Q_PROPERTY(int fontSizeDisplay MEMBER m_fontSizeDisplay CONSTANT FINAL)
    // Corner radii: marks and small badges 2 and 5, controls 6, fields and dialogs 8, icon tiles 9,
    // cards 10 to 16.
    Q_PROPERTY(int radiusXxs MEMBER m_radiusXxs CONSTANT FINAL)
    Q_PROPERTY(int radiusXs MEMBER m_radiusXs CONSTANT FINAL)
    Q_PROPERTY(int radiusS MEMBER m_radiusS CONSTANT FINAL)
    Q_PROPERTY(int radiusM MEMBER m_radiusM CONSTANT FINAL)
    Q_PROPERTY(int radiusIconTile MEMBER m_radiusIconTile CONSTANT FINAL)
    Q_PROPERTY(int radiusMPlus MEMBER m_radiusMPlus CONSTANT FINAL)
    Q_PROPERTY(int radiusL MEMBER m_radiusL CONSTANT FINAL)
    Q_PROPERTY(int radiusXl MEMBER m_radiusXl CONSTANT FINAL)
    Q_PROPERTY(int radiusXxl MEMBER m_radiusXxl CONSTANT FINAL)
    Q_PROPERTY(int buttonRadius READ buttonRadiusValue CONSTANT FINAL)
    Q_PROPERTY(int dialogRadius READ dialogRadiusValue CONSTANT FINAL)
    Q_PROPERTY(int messageBarRadius READ messageBarRadiusValue CONSTANT FINAL)
    Q_PROPERTY(int themeAnimationMs READ themeAnimationMsValue CONSTANT FINAL)
    Q_PROPERTY(QColor messageBarBackground READ messageBarBackground NOTIFY darkChanged FINAL)
    Q_PROPERTY(QColor messageBarForeground READ messageBarForeground NOTIFY darkChanged FINAL)

public:
    static constexpr int buttonRadius = design::radiusS;
    static constexpr int dialogRadius = design::radiusM;
    static constexpr int messageBarRadius = design::radiusL;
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
    // Waits for a loading that startLoadingFonts() began, without starting one or setting the
    // default font: the application object must outlive the worker.
    static void finishLoadingFonts();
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

    int m_spacingXxs = design::spacingXxs;
    int m_spacingXxsPlus = design::spacingXxsPlus;
    int m_spacingXs = design::spacingXs;
    int m_spacingXsPlus = design::spacingXsPlus;
    int m_spacingS = design::spacingS;
    int m_spacingM = design::spacingM;
    int m_spacingMPlus = design::spacingMPlus;
    int m_spacingL = design::spacingL;
    int m_spacingLPlus = design::spacingLPlus;
    int m_spacingXl = design::spacingXl;
    int m_spacingXlPlus = design::spacingXlPlus;
    int m_spacingXxl = design::spacingXxl;
    int m_spacingXxlPlus = design::spacingXxlPlus;
    int m_spacingXxxl = design::spacingXxxl;
    int m_spacingXxxlPlus = design::spacingXxxlPlus;
    int m_spacingHuge = design::spacingHuge;
    int m_spacingHugePlus = design::spacingHugePlus;
    int m_spacingPage = design::spacingPage;
    int m_fontSizeXxs = design::fontSizeXxs;
    int m_fontSizeXs = design::fontSizeXs;
    int m_fontSizeS = design::fontSizeS;
    int m_fontSizeM = design::fontSizeM;
    int m_fontSizeBody = design::fontSizeBody;
    int m_fontSizeBodyLarge = design::fontSizeBodyLarge;
    int m_fontSizeSubtitle = design::fontSizeSubtitle;
    int m_fontSizeSubtitleLarge = design::fontSizeSubtitleLarge;
    int m_fontSizeTitleSmall = design::fontSizeTitleSmall;
    int m_fontSizeTitle = design::fontSizeTitle;
    int m_fontSizeTitleLarge = design::fontSizeTitleLarge;
    int m_fontSizeHeadline = design::fontSizeHeadline;
    int m_fontSizeDisplay = design::fontSizeDisplay;
    int m_radiusXxs = design::radiusXxs;
    int m_radiusXs = design::radiusXs;
    int m_radiusS = design::radiusS;
    int m_radiusM = design::radiusM;
    int m_radiusIconTile = design::radiusIconTile;
    int m_radiusMPlus = design::radiusMPlus;
    int m_radiusL = design::radiusL;
    int m_radiusXl = design::radiusXl;
    int m_radiusXxl = design::radiusXxl;
    bool m_dark = false;
    bool m_crossFadeHost = false;
    std::optional<bool> m_pending;
};
