/*
 * When ZEVURAR_GUI_PROBE is set, measures how long the GUI thread goes without returning to its
 * event loop, and lets a driver inspect and operate visible items. A short timer samples wall and
 * CPU time, and the worst stretches since the last report are kept. Commands arrive as lines on
 * stdin, gather in m_pending until a newline completes them, and are answered on stdout. Sampling
 * and commands share the GUI thread, so the figures need no lock.
 */
#include "core/gui_thread_probe.h"

#include "system/url_opener.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QVariant>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Counts the CPU time of the calling thread only, so it has to be called on the thread being
// measured. Set against wall time, it tells a busy thread from a waiting one.
qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Searches depth first and returns the first match, an item before its children. A hidden item
// ends the search of its whole subtree, so "not found" can also mean "not visible".
QQuickItem* findVisible(QQuickItem* item, const QString& name) {
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findVisible(child, name))
            return found;
    }
    return nullptr;
}

// Flushed line by line, since stdout to a pipe is block-buffered and a waiting driver would not
// see the answer.
void say(const QByteArray& line) {
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QByteArray ms(qint64 ns) { return QByteArray::number(double(ns) / 1e6, 'f', 1); }

bool asked() { return qEnvironmentVariableIsSet("ZEVURAR_GUI_PROBE"); }

class DriverUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override {
        say("open " + url.toEncoded());
        return true;
    }
};

} // namespace

void GuiThreadProbe::startIfAsked(QQuickWindow* window) {
    if (!window || !asked())
        return;
    // The window is the QObject parent and deletes the probe with itself, so no pointer is kept.
    new GuiThreadProbe(window);
}

UrlOpener* GuiThreadProbe::urlOpenerIfAsked() {
    if (!asked())
        return nullptr;
    static DriverUrlOpener opener;
    return &opener;
}

GuiThreadProbe::GuiThreadProbe(QQuickWindow* window) : QObject(window), m_window(window) {
    m_wall.start();
    // Needs m_wall running, because it takes the first reference point from it.
    reset();
    m_timer.setTimerType(Qt::PreciseTimer);
    // An idle thread shows gaps of about 2 ms; a clearly longer one means that something kept the
    // timer from firing.
    m_timer.setInterval(2);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    m_timer.start();
    ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    m_input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(m_input.get(), &QSocketNotifier::activated, this, [this] { readCommands(); });
}

GuiThreadProbe::~GuiThreadProbe() = default;

void GuiThreadProbe::reset() {
    m_lastWallNs = m_wall.nsecsElapsed();
    m_lastCpuNs = threadCpuNs();
    m_mostCpu = {};
    m_longestWall = {};
    m_over16ms = 0;
}

void GuiThreadProbe::tick() {
    const qint64 wall = m_wall.nsecsElapsed();
    const qint64 cpu = threadCpuNs();
    // If the last tick was at 100 ms and this one is at 130 ms, with 12 ms of CPU used between,
    // the stretch is 30 ms wall and 12 ms CPU, and it counts as over 16 ms.
    const Stretch stretch{wall - m_lastWallNs, cpu - m_lastCpuNs};
    m_lastWallNs = wall;
    m_lastCpuNs = cpu;
    // The two maxima are kept apart, as the stretch using the most CPU need not be the longest.
    // Each keeps both of its figures.
    if (stretch.cpuNs > m_mostCpu.cpuNs)
        m_mostCpu = stretch;
    if (stretch.wallNs > m_longestWall.wallNs)
        m_longestWall = stretch;
    if (stretch.wallNs > 16000000)
        ++m_over16ms;
}

void GuiThreadProbe::readCommands() {
    char buffer[4096];
    while (true) {
        // Stdin was made non-blocking, so the loop ends with -1 once it is drained; otherwise the
        // last read would stall the GUI thread. At end of input the descriptor stays readable, and
        // the notifier would keep firing if it were left enabled.
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got > 0) {
            m_pending.append(buffer, got);
            continue;
        }
        // The driver closed its end: nothing more will come.
        if (got == 0)
            m_input->setEnabled(false);
        break;
    }
    qsizetype newline;
    // One read may bring several commands or part of one. "has a\nhas b\npre" gives two answers
    // and leaves "pre" waiting for its rest.
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(newline).trimmed();
        // Removed before it is answered, so a nested event loop started by the command cannot find
        // the same line again.
        m_pending.remove(0, newline + 1);
        if (!line.isEmpty())
            answer(line);
    }
}

void GuiThreadProbe::answer(const QByteArray& command) {
    // The tick that the command's own handling delays belongs to the figures as well.
    tick();
    const qsizetype space = command.indexOf(' ');
    const QByteArray verb = space < 0 ? command : command.left(space);
    const QByteArray argument = space < 0 ? QByteArray() : command.mid(space + 1).trimmed();
    // Looks up the whole argument as a name, which suits "has", "enabled" and "press". "value" and
    // "scroll" carry a second word and do their own lookup.
    QQuickItem* item = m_window ? findVisible(m_window->contentItem(), QString::fromUtf8(argument)) : nullptr;
    if (verb == "report") {
        say("probe " + argument + " longest-cpu-ms " + ms(m_mostCpu.cpuNs) + " wall-ms " +
            ms(m_mostCpu.wallNs) + " longest-wall-ms " + ms(m_longestWall.wallNs) + " cpu-ms " +
            ms(m_longestWall.cpuNs) + " gaps-over-16ms " + QByteArray::number(m_over16ms));
        // Each report therefore covers the time since the one before; its argument is only echoed
        // as a label.
        reset();
    } else if (verb == "has") {
        say("has " + argument + (item ? " yes" : " no"));
    } else if (verb == "enabled") {
        say("enabled " + argument + (!item ? " missing" : item->isEnabled() ? " yes" : " no"));
    } else if (verb == "value") {
        // "value NAME PATH": PATH is read property by property from the item (a dotted path
        // through the objects it holds, "controller.repositories.count").
        const qsizetype split = argument.indexOf(' ');
        const QString name = QString::fromUtf8(split < 0 ? argument : argument.left(split));
        const QByteArray path = split < 0 ? QByteArray() : argument.mid(split + 1);
        QObject* object = m_window ? findVisible(m_window->contentItem(), name) : nullptr;
        QVariant value;
        const QList<QByteArray> steps = path.split('.');
        // For "controller.count", the first step reads controller and moves on to the object it
        // holds; the last reads count and leaves object as it is. A step that yields no object
        // ends the loop and is answered as missing.
        for (qsizetype step = 0; object && step < steps.size(); ++step) {
            value = object->property(steps.at(step).constData());
            object = step + 1 < steps.size() ? value.value<QObject*>() : object;
        }
        if (!object || !value.isValid())
            say("value " + argument + " missing");
        else
            say("value " + argument + " = " + value.toString().toUtf8());
    } else if (verb == "press") {
        // Pressing goes through the item's accessibility actions, so an item without them is
        // answered as missing even when it is visible.
        QAccessibleInterface* accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        QAccessibleActionInterface* actions = accessible ? accessible->actionInterface() : nullptr;
        if (!actions) {
            say("missing " + argument);
            return;
        }
        actions->doAction(QAccessibleActionInterface::pressAction());
        say("pressed " + argument);
    } else if (verb == "scroll") {
        // "scroll NAME end": the list or flickable NAME moved to its end, as a user's scroll
        // there leaves it; the items that come into view are made as they would be then.
        const QList<QByteArray> words = argument.split(' ');
        const QByteArray& name = words.constFirst();
        QQuickItem* view = m_window ? findVisible(m_window->contentItem(), QString::fromUtf8(name)) : nullptr;
        if (!view || words.size() != 2 || words.at(1) != "end" || !view->inherits("QQuickFlickable")) {
            say("missing " + name);
            return;
        }
        // Item views have this method. For a plain flickable the call returns false and the end is
        // computed: origin 0, content 1000 and height 400 give contentY 600.
        if (!QMetaObject::invokeMethod(view, "positionViewAtEnd"))
            view->setProperty("contentY", view->property("originY").toReal() +
                                              view->property("contentHeight").toReal() - view->height());
        say("scrolled " + name);
    } else {
        say("unknown " + verb);
    }
}
