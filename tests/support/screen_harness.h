#pragma once

#include "shell/ui_shell.h"
#include "support/manual_frame_scheduler.h"
#include "support/recording_url_opener.h"

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QUrl>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>

class ScriptedDialogPresenter;

// Shows the app's root view in an offscreen window of fixed size with a fixed language and
// appearance (software renderer, as ctest runs every test), on a UI shell whose after-frame
// callbacks run only when the test calls runFrame(). Dialogs are drawn by the real dialog
// layer unless the test asks for a scripted presenter. The service locator is emptied when the
// harness is made and when it goes: the test registers the services its screen reads.
class ScreenHarness {
public:
    struct Options {
        QSize size{1280, 800};
        QString language = QStringLiteral("en");
        bool dark = false;
        bool scriptedDialogs = false;
        // Another root view than Main.qml (a section inside a test frame).
        QUrl source{};
    };

    explicit ScreenHarness(Options options);
    ScreenHarness() : ScreenHarness(Options{}) {}
    ~ScreenHarness();

    // Loads Main.qml with `route` as the first route; false (with the errors logged) on failure.
    bool show(const QString& route);
    // The required properties of another root view, set before show().
    void setRootProperties(QVariantMap properties) { m_rootProperties = std::move(properties); }

    UiShell& shell() { return *m_shell; }
    ManualFrameScheduler& frames() { return *m_frames; }
    // Only with Options::scriptedDialogs.
    ScriptedDialogPresenter& scriptedDialogs();
    RecordingUrlOpener& urlOpener() { return m_urlOpener; }
    QQuickView& view() { return *m_view; }
    QString currentRoute() { return m_shell->router().currentRoute(); }

    // Draws a frame, then runs the after-frame callbacks that were waiting for it, then settles.
    void runFrame();
    // Waits (at most 2 s) until the current route's fade-in has ended.
    void settle();
    // Lets events and frames run until `condition` holds; false after `limit`.
    bool waitFor(const std::function<bool()>& condition,
                 std::chrono::milliseconds limit = std::chrono::seconds(5));

    // The visible item with this objectName (none when there is none or it is hidden). Neither
    // finds an item that a Loader is still making in the background.
    QQuickItem* find(const QString& objectName) const;
    QQuickItem* findAny(const QString& objectName) const;
    QRectF sceneRect(const QQuickItem* item) const;
    QImage grab();
    // The colour of the window's pixel at the item's centre (or at `local` inside the item).
    QColor pixelAt(const QQuickItem* item, std::optional<QPointF> local = std::nullopt);
    void click(const QQuickItem* item);
    // Saves a picture of the window when ZEVURAR_SCREENSHOT_DIR is set (for people looking).
    // With ZEVURAR_SCREENSHOT_VARIANTS=1 it saves the state in both appearances at 1280x800
    // and 879x800 (`name--WIDTH-THEME.png`), still and settled, then restores size and look;
    // a name that says its theme (light, dark) or width (1280, 879) is drawn only in that one.
    // Those pictures cover texts that differ from run to run (paths below the temporary folder,
    // free ports) with a grey band, so that two runs of the same code draw the same pictures.
    void saveScreenshot(const QString& name);
    // Changes the appearance as the system would (through the root view's cross-fade) and
    // waits until it is shown.
    void setAppearance(bool dark);
    void resizeWindow(QSize size);

private:
    Options m_options;
    RecordingUrlOpener m_urlOpener;
    ManualFrameScheduler* m_frames = nullptr;
    DialogPresenter* m_dialogs = nullptr;
    UiShell* m_shell = nullptr;
    std::unique_ptr<QQuickView> m_view;
    QVariantMap m_rootProperties;
};

// The window as a picture that is the same on every run: animations, transitions and behaviours
// that end are waited for, and loaders, pictures and flicks still under way; endless animations
// (spinners, shimmer) are shown at their first frame; the picture is taken once nothing moves
// and two frames in a row agree. A null picture, with a warning that names what still moved,
// when the window has not come to rest within `limit` (scaled).
QImage stillPicture(QQuickWindow& window, std::chrono::milliseconds limit = std::chrono::seconds(5));

// A Loader still making its item in the background. That item already hangs below it, half made
// (its bindings not yet set): not there for a user, nor for a test.
bool isLoaderStillLoading(const QQuickItem* item);

// Colours equal within a small tolerance per channel (antialiasing, gradients).
bool sameColor(const QColor& a, const QColor& b, int tolerance = 2);
