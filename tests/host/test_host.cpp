/*
 * Tests the desktop host at two levels: its parts called directly in this process, and the built
 * executable run as a child process. The direct tests cover colours, window size, launch links,
 * platform services and SIGTERM handling, and those that register something global clear it again
 * at their end. The executable tests give each run a throw-away HOME and an offscreen display,
 * then follow the program through its output, its socket files and its exit code. They send
 * SIGTERM only after catchesSigterm has seen the handler, because an earlier signal would simply
 * kill the program.
 */
#include "accessibility_channel.h"
#include "host_platform_services.h"
#include "host_window.h"
#include "launch_background.h"
#include "support/async_test.h"
#include "support/temp_home.h"
#include "system/preferences.h"
#include "termination_signals.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

#include <csignal>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
// Whether the process has its own SIGTERM handler yet (the host installs it first thing).
bool catchesSigterm(qint64 pid) {
    // If the process is already gone the file cannot be opened; the answer is then false, and a
    // polling caller asks again until its time is up.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            const quint64 mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
            // SigCgt is a hexadecimal mask in which signal n has bit n - 1. SIGTERM is 15, so bit
            // 14 counts: a mask of 4000 means it is caught, 2000 means it is not.
            return mask & (quint64(1) << (SIGTERM - 1));
        }
    }
    return false;
}

// The program's environment in a throw-away HOME, with no display and no leak report at exit.
QProcessEnvironment windowlessEnvironment(const TempHome& home) {
    QProcessEnvironment environment = home.environment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Software rendering lets Qt Quick draw its frames without a GPU, which the tests that wait
    // for a first frame depend on.
    environment.insert("QT_QUICK_BACKEND", "software");
    // A leak report would change the exit code, and these tests expect exactly 0 from a clean end.
    // The insert replaces any ASAN_OPTIONS inherited from the caller.
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    return environment;
}

// Ends the program as the desktop does, once it listens for that; true when it ended with 0.
bool endsCleanlyOnSigterm(QProcess& app) {
    // Until the handler is in place, SIGTERM has its default effect and ends the process at once,
    // which QProcess reports as a crash and not as a normal exit.
    if (!waitUntil([&app] { return catchesSigterm(app.processId()); }, 20s))
        return false;
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    return waitUntil([&app] { return app.state() == QProcess::NotRunning; }, 20s) &&
           app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0;
}
} // namespace

class HostTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void launchBackground_data() {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("expected");
        // clang-format off
        QTest::newRow("dark") << QColor(30, 30, 30) << QColor(5, 5, 8);
        QTest::newRow("light") << QColor(239, 239, 239) << QColor(245, 247, 251);
        // clang-format on
    }
    // The window colour of the palette selects the background but is not used as it is: dark 30,
    // 30, 30 gives 5, 5, 8, and light 239, 239, 239 gives 245, 247, 251.
    void launchBackground() {
        QFETCH(QColor, window);
        QFETCH(QColor, expected);
        QPalette palette;
        palette.setColor(QPalette::Window, window);
        QCOMPARE(launchBackgroundColor(palette), expected);
    }

    void accessibilityChannel() {
        bool running = false;
        // The channel gets a function, not a value, so the change of running further down reaches
        // the same channel object.
        AccessibilityChannel channel([&] { return running; });
        QCOMPARE(QString(AccessibilityChannel::kName), QString("com.wendmark.zevurar/accessibility"));
        QVERIFY(!channel.invokeMethod("somethingElse").implemented);

        auto before = channel.invokeMethod("enableEnhancedUserInterface");
        QVERIFY(before.implemented);
        // The method is known but has no effect before the app runs: implemented is true, the
        // value is false, and the flag for semantics applied while running stays unset.
        QCOMPARE(before.value, QVariant(false));
        QVERIFY(!channel.didApplySemanticsWhileRunning());

        running = true;
        auto first = channel.invokeMethod("enableEnhancedUserInterface");
        QCOMPARE(first.value, QVariant(true));
        QVERIFY(channel.didApplySemanticsWhileRunning());
        // Asking a second time is allowed and gives the same answer.
        QCOMPARE(channel.invokeMethod("enableEnhancedUserInterface").value, QVariant(true));
    }

    void windowFunctionsOnlyTouchTheMainWindow() {
        // This holds only while no earlier test has left a main window registered.
        QVERIFY(!hostCurrentMainWindow());
        QWindow window;
        QWindow stranger;
        setHostMainWindow(&window);
        QCOMPARE(hostCurrentMainWindow(), static_cast<void*>(&window));
        // A window that was not registered is ignored, and so is a null pointer; neither call may
        // show the main window by mistake.
        hostShowWindow(&stranger);
        QVERIFY(!stranger.isVisible());
        hostShowWindow(nullptr);
        QVERIFY(!window.isVisible());
        hostShowWindow(hostCurrentMainWindow());
        QVERIFY(window.isVisible());
        // The registered pointer refers to a local variable, so it has to be cleared before the
        // window goes out of scope.
        setHostMainWindow(nullptr);
        QVERIFY(!hostCurrentMainWindow());
    }

    void initialWindowSize_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("expected");
        // clang-format off
        QTest::newRow("large screen") << QRect(0, 0, 1920, 1050) << QSize(1180, 780);
        // Each side is cut to the space available: 1180 becomes 1024 and 780 becomes 700. The
        // offset of 28 at the top plays no part in the size.
        QTest::newRow("narrow and low screen") << QRect(0, 28, 1024, 700) << QSize(1024, 700);
        // The minimum wins over the screen: 640 by 480 is raised to 720 by 520, even though the
        // window is then larger than the space there is.
        QTest::newRow("smaller than the minimum") << QRect(0, 0, 640, 480) << QSize(720, 520);
        // An empty rectangle means there is nothing to fit into, so the preferred size stays
        // instead of shrinking to the minimum.
        QTest::newRow("no screen") << QRect() << QSize(1180, 780);
        // clang-format on
    }
    void initialWindowSize() {
        QFETCH(QRect, available);
        QFETCH(QSize, expected);
        // The leading :: is needed because this test has the same name as the function and would
        // hide it.
        QCOMPARE(::initialWindowSize(QSize(1180, 780), QSize(720, 520), available), expected);
    }

    void launchLink_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("link");
        // clang-format off
        QTest::newRow("none") << QStringList{} << "";
        // The link does not have to come first: the flag ahead of it is passed over.
        QTest::newRow("link after flag")
            << QStringList{"--workspace-mode", "wendmark://project/p1"} << "wendmark://project/p1";
        QTest::newRow("file path") << QStringList{"file:///tmp/x", "/tmp/y"} << "";
        QTest::newRow("option with url") << QStringList{"--url=wendmark://x"} << "";
        // clang-format on
    }
    void launchLink() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, link);
        QCOMPARE(LaunchArgumentDeepLinkReceiver(arguments).initialLink(), link);
    }

    void platformServicesInOrder() {
        TempHome home;
        const QString folder = home.home() + "/.config/Wendmark/wendmark-zevurar";
        HostPlatformServices host({"corvana://open"}, folder, "1.2.3", "9");
        // The services are looked up through platformServices() after this call, so the
        // registration has to come before the lookup.
        host.registerGeneratedPlugins();
        const PlatformServices services = platformServices();
        QCOMPARE(services.deepLinks->initialLink(), QString("corvana://open"));
        QCOMPARE(services.applicationVersion().version, QString("1.2.3"));
        QCOMPARE(services.applicationVersion().buildNumber, QString("9"));
        QVERIFY(services.urlOpener);
        services.preferences->setString("k", "v");
        QCOMPARE(host.preferencesFile(), folder + "/preferences.ini");
        // The file must exist right after setString, with no explicit save in between.
        QVERIFY(QFile::exists(folder + "/preferences.ini"));
        // The registration is global and would outlive the host, which is destroyed at the end of
        // this test, so an empty set replaces it.
        registerPlatformServices({});
    }

    void sigtermBecomesAQuitRequest() {
        TerminationSignals termination;
        // This check has to come before raise: without an installed handler the signal would end
        // the test program itself.
        QVERIFY(termination.isInstalled());
        QSignalSpy spy(&termination, &TerminationSignals::terminationRequested);
        ::raise(SIGTERM);
        // The request is awaited rather than expected at once, and one signal must lead to exactly
        // one request.
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, scaledMs(5000));
    }

    void executableStartsAndEndsCleanlyOnSigterm_data() {
        QTest::addColumn<QStringList>("arguments");
        // clang-format off
        QTest::newRow("local") << QStringList{};
        QTest::newRow("workspace") << QStringList{"--workspace-mode"};
        // clang-format on
    }
    void executableStartsAndEndsCleanlyOnSigterm() {
        QFETCH(QStringList, arguments);
        TempHome home;
        QProcess app;
        QProcessEnvironment environment = windowlessEnvironment(home);
        // What start-up measurements read: one line once the start route's first frame is out.
        environment.insert("ZEVURAR_REPORT_FIRST_FRAME", "1");
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(ZEVURAR_EXECUTABLE), arguments);
        QVERIFY(app.waitForStarted(scaledMs(10000)));
        QTRY_VERIFY_WITH_TIMEOUT(catchesSigterm(app.processId()), scaledMs(20000));
        QByteArray output;
        // Each read takes away what it returns, and a read may end in the middle of a line, so the
        // pieces are collected before the search.
        QTRY_VERIFY_WITH_TIMEOUT((output += app.readAllStandardOutput()).contains("first-frame\n"),
                                 scaledMs(20000));
        // Later frames (the spinner turns) are not reported again.
        spinFor(500ms);
        output += app.readAllStandardOutput();
        QCOMPARE(output.count("first-frame"), 1);
        QCOMPARE(app.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
        QTRY_COMPARE_WITH_TIMEOUT(app.state(), QProcess::NotRunning, scaledMs(20000));
        // Read once and kept, because a second read would no longer return this text and both
        // checks below use it.
        const QByteArray errors = app.readAllStandardError();
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QVERIFY2(app.exitCode() == 0, errors.constData());
        QVERIFY2(!errors.contains("start-up failed"), errors.constData());
    }

    // Follows four launches: the first stays up throughout, the second hands its link to it, the
    // third runs beside it with other settings, and the fourth is refused. The first is checked
    // again after the hand-over and after the refusal, since neither may end it.
    void secondLaunchHandsItsLinkOverAndExits() {
        TempHome home;
        QProcessEnvironment environment = windowlessEnvironment(home);
        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(QStringLiteral(ZEVURAR_EXECUTABLE), QStringList{});
        QVERIFY(first.waitForStarted(scaledMs(10000)));
        const QDir sockets(QStringLiteral("%1/wendmark-zevurar-%2").arg(home.tempDir()).arg(::geteuid()));
        // The socket appears some time after the process starts, hence the wait. QDir lists
        // sockets only when QDir::System is asked for.
        QTRY_COMPARE_WITH_TIMEOUT(sockets.entryList({"deep-links-*.sock"}, QDir::System).size(), 1,
                                  scaledMs(20000));
        // Kept for the last check of this test, which wants this very file gone after a clean
        // exit.
        const QString socket =
            sockets.filePath(sockets.entryList({"deep-links-*.sock"}, QDir::System).first());
        // The first instance registered the link schemes for this user.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(home.home() + "/.local/share/applications/wendmark-zevurar.desktop"),
            scaledMs(10000));

        // The second launch reaches the same HOME through a link: it is the same user's app all
        // the same, and hands over to the first.
        const QString linkedHome = home.tempDir() + "/linked-home";
        QVERIFY(QFile::link(home.home(), linkedHome));
        QProcessEnvironment linkedEnvironment = environment;
        // Every one of these four paths is rewritten to go through the link, so the second launch
        // sees different strings for the same folders. Comparing the paths as text would wrongly
        // make it a separate instance.
        for (const QString name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            linkedEnvironment.insert(name, environment.value(name).replace(home.home(), linkedHome));
        QProcess second;
        second.setProcessEnvironment(linkedEnvironment);
        second.start(QStringLiteral(ZEVURAR_EXECUTABLE), QStringList{"wendmark://open-project?projectId=p1"});
        QVERIFY(second.waitForStarted(scaledMs(10000)));
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, scaledMs(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());
        // A launch that shows no window says where its launch went.
        QVERIFY(second.readAllStandardOutput().contains("handed over to the instance already running"));
        QCOMPARE(first.state(), QProcess::Running);

        // A copy with settings of its own (a demo home) is an instance of its own: it shows its
        // window beside the first.
        QProcess other;
        QProcessEnvironment otherEnvironment = environment;
        // Only the settings folder differs; HOME and the temporary folder are the same as for the
        // first instance. That alone must be enough to make this launch separate.
        otherEnvironment.insert("XDG_CONFIG_HOME", home.home() + "/demo-config");
        otherEnvironment.insert("ZEVURAR_REPORT_FIRST_FRAME", "1");
        other.setProcessEnvironment(otherEnvironment);
        other.start(QStringLiteral(ZEVURAR_EXECUTABLE), QStringList{});
        QVERIFY(other.waitForStarted(scaledMs(10000)));
        QByteArray otherOutput;
        QTRY_VERIFY_WITH_TIMEOUT((otherOutput += other.readAllStandardOutput()).contains("first-frame\n"),
                                 scaledMs(20000));
        QCOMPARE(other.state(), QProcess::Running);
        // Both instances keep their sockets in the same folder under different names, so neither
        // replaces the other.
        QTRY_COMPARE_WITH_TIMEOUT(sockets.entryList({"deep-links-*.sock"}, QDir::System).size(), 2,
                                  scaledMs(20000));
        QVERIFY(endsCleanlyOnSigterm(other));

        // A link far longer than any link is refused by the launch itself, which says so.
        QProcess oversized;
        oversized.setProcessEnvironment(environment);
        // 120 * 1024 gives 122880 characters, far above the limit of 8192 bytes, yet still below
        // the 128 KiB that Linux usually accepts for a single argument, so the program does get
        // started.
        oversized.start(
            QStringLiteral(ZEVURAR_EXECUTABLE),
            QStringList{"wendmark://open-project?projectId=" + QString(120 * 1024, QLatin1Char('x'))});
        QVERIFY(oversized.waitForStarted(scaledMs(10000)));
        QTRY_COMPARE_WITH_TIMEOUT(oversized.state(), QProcess::NotRunning, scaledMs(20000));
        const QByteArray refusal = oversized.readAllStandardError();
        // Code 2 sets a refusal apart from a successful hand-over, which ends with 0.
        QCOMPARE(oversized.exitCode(), 2);
        QVERIFY2(refusal.contains("the link is longer than 8192 bytes and was refused"), refusal.constData());
        QCOMPARE(first.state(), QProcess::Running);

        QVERIFY(endsCleanlyOnSigterm(first));
        QVERIFY(!QFile::exists(socket));
    }

    // With no instance running, a launch whose link is too long starts the app all the same
    // (its window tells the refusal) and serves the launches that follow.
    void anOversizedLinkWithNoInstanceRunningStartsTheApp() {
        TempHome home;
        QProcessEnvironment environment = windowlessEnvironment(home);
        environment.insert("ZEVURAR_REPORT_FIRST_FRAME", "1");
        QProcess app;
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(ZEVURAR_EXECUTABLE),
                  QStringList{"wendmark://open-project?projectId=" + QString(120 * 1024, QLatin1Char('x'))});
        QVERIFY(app.waitForStarted(scaledMs(10000)));
        QByteArray output;
        // The wait also ends when the program exits, so a failed start shows up at the state check
        // below without using up the full time.
        QTRY_VERIFY_WITH_TIMEOUT((output += app.readAllStandardOutput()).contains("first-frame\n") ||
                                     app.state() == QProcess::NotRunning,
                                 scaledMs(20000));
        const QByteArray refusal = app.readAllStandardError();
        QCOMPARE(app.state(), QProcess::Running);
        QVERIFY2(refusal.contains("the link is longer than 8192 bytes and was refused"), refusal.constData());
        const QDir sockets(QStringLiteral("%1/wendmark-zevurar-%2").arg(home.tempDir()).arg(::geteuid()));
        // The refused link does not keep the app from opening its socket, which later launches
        // need to reach it.
        QTRY_COMPARE_WITH_TIMEOUT(sockets.entryList({"deep-links-*.sock"}, QDir::System).size(), 1,
                                  scaledMs(20000));

        QVERIFY(endsCleanlyOnSigterm(app));
    }
};

// Written out by hand to create a QGuiApplication, which the tests with QWindow and QPalette need;
// the guiless macro would create only a QCoreApplication. The result of qExec becomes the exit
// code, so a failed test makes the program fail.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    HostTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_host.moc"
