#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

class QQuickWindow;
class UrlOpener;
class QSocketNotifier;

// A measuring and steering hook for benchmarks of the running program, switched on by the
// environment variable ZEVURAR_GUI_PROBE (never in normal use). A precise 2 ms timer on the
// GUI thread notes every stretch between two of its ticks: its wall time and the CPU time the
// GUI thread itself spent in it (CLOCK_THREAD_CPUTIME_ID), which is how long the window was
// frozen by work rather than by a busy machine. Commands arrive as lines on standard input,
// answers leave as lines on standard output:
//   report LABEL   -> "probe LABEL longest-cpu-ms X wall-ms Y longest-wall-ms Z cpu-ms W gaps-over-16ms N",
//                     the figures since the last report (then reset)
//   has NAME       -> "has NAME yes|no": a visible item with that objectName is in the window
//   enabled NAME   -> "enabled NAME yes|no|missing"
//   value NAME PATH -> "value NAME PATH = TEXT" or "value NAME PATH missing": a property of the
//                     visible item NAME, or of the objects it holds ("controller.repositories.count")
//   press NAME     -> "pressed NAME" or "missing NAME": the item's accessible press action, as
//                     assistive technology presses it
//   scroll NAME end -> "scrolled NAME" or "missing NAME": the list or flickable moved to its end
// A web page the program opens (the sign-in page) goes to the driver as the line "open URL",
// which stands in for the browser: the headless platforms open no page at all.
class GuiThreadProbe final : public QObject {
public:
    // Starts the probe on `window` when the environment asks for it.
    static void startIfAsked(QQuickWindow* window);
    // The opener that hands pages to the driver when the environment asks for the probe, else none.
    static UrlOpener* urlOpenerIfAsked();

    explicit GuiThreadProbe(QQuickWindow* window);
    ~GuiThreadProbe() override;

private:
    struct Stretch {
        qint64 wallNs = 0;
        qint64 cpuNs = 0;
    };

    void tick();
    void readCommands();
    void answer(const QByteArray& command);
    void reset();

    QPointer<QQuickWindow> m_window;
    QTimer m_timer;
    QElapsedTimer m_wall;
    std::unique_ptr<QSocketNotifier> m_input;
    QByteArray m_pending;
    qint64 m_lastWallNs = 0;
    qint64 m_lastCpuNs = 0;
    Stretch m_mostCpu;
    Stretch m_longestWall;
    int m_over16ms = 0;
};
