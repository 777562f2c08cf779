/*
 * Runs deep links through three stages: parsing a URI into a link, holding it as pending or giving
 * it to a listener, and passing it between launches over a local socket. The socket tests build
 * several receivers in one process on the same path and tell them apart by the role that start()
 * reports, so a primary has to be started before the launches meant to reach it. Signals that
 * cross the socket arrive later through the event loop and are awaited with a timeout, whereas
 * links from the scripted receiver are checked at once. Tray window lookup and desktop entry
 * writing are tested alongside.
 */
#include "models/ostrova_deep_link.h"
#include "services/desktop/platform_deep_link_service.h"
#include "services/desktop/single_instance_deep_link_receiver.h"
#include "services/desktop/tray_icon_service.h"
#include "services/desktop/url_scheme_registration.h"
#include "support/async_test.h"
#include "support/fake_programs.h"
#include "support/temp_home.h"
#include "system/host_info.h"
#include "system/process_runner.h"

#include <QCoroLocalSocket>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;

// Lets the data tables hold optional strings as a column type, so that an absent value and an
// empty string remain different expectations.
Q_DECLARE_METATYPE(std::optional<QString>)

// The host's window functions, exported by this test program so that the lookup by name finds
// them as it finds the host's.
namespace {
// Only the address of this variable matters: it serves as a window handle that can be compared,
// and its value is not read.
int g_fakeWindow = 0;
// Null stands for a host that has no current window.
void* g_currentWindow = nullptr;
// Record of each handle passed to native_window_show, in call order. It is global to the process,
// so a test clears it before counting on its content.
QList<void*> g_shownWindows;
} // namespace
// C linkage keeps the name unmangled and default visibility exports it even when the build hides
// symbols; without either, a lookup by name could miss it.
extern "C" __attribute__((visibility("default"))) void* native_window_manager_get_current() {
    return g_currentWindow;
}
extern "C" __attribute__((visibility("default"))) void native_window_show(void* window) {
    g_shownWindows.append(window);
}

namespace {
// Stands in for the socket-based receiver so that the service can be tested without a socket. The
// link is emitted inside send(), and callers check the service on the next line without running
// the event loop, so they depend on the service reacting synchronously.
class ScriptedReceiver : public DeepLinkReceiver {
public:
    QString launchLink;
    QString initialLink() const override { return launchLink; }
    void send(const QString& link) { Q_EMIT linkReceived(link); }
};

// Keeps waits near one second. The busy-instance test derives its lower time bound from the
// handOver value here, so the two have to change together.
SingleInstanceDeepLinkReceiver::Limits shortLimits() {
    return {.connect = 1000ms, .handOver = 1000ms, .maxLinkBytes = 8192};
}
} // namespace

// Qt Test calls the private slots as tests, and a slot ending in _data fills the table for the
// slot of the same name. The tests that touch files each create their own TempHome, so their
// sockets and folders do not meet.
class DeepLinksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rejected rows still need a value in every column, so they carry fillers (0, an empty id, no
    // options) that parse() does not look at.
    void parse_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("projectId");
        QTest::addColumn<std::optional<QString>>("organizationSlug");
        QTest::addColumn<std::optional<QString>>("tool");
        QTest::addColumn<bool>("remote");
        const auto none = std::optional<QString>();
        const int openProject = int(PlatformDeepLinkKind::openProject);
        const int openWith = int(PlatformDeepLinkKind::openWith);
        const int installTools = int(PlatformDeepLinkKind::installTools);

        // clang-format off
        QTest::newRow("host form") << "wendmark://open-project?projectId=p1&organizationSlug=acme" << true
                                   << openProject << "p1" << std::optional<QString>("acme") << none << false;
        QTest::newRow("other scheme same meaning") << "corvana://install-tools?projectId=p2" << true
                                                   << installTools << "p2" << none << none << false;
        QTest::newRow("path form") << "wendmark:/open-project?projectId=p3" << true << openProject << "p3"
                                   << none << none << false;
        QTest::newRow("action in capitals")
            << "wendmark://OPEN-PROJECT?projectId=p4" << true << openProject << "p4" << none << none << false;
        // Trimming happens after percent-decoding: "%20p5%20" becomes " p5 " and then "p5". The
        // organization slug is a single space, which trims to nothing and is expected as absent,
        // not as an empty string.
        QTest::newRow("values trimmed")
            << "wendmark://open-with?projectId=%20p5%20&tool=%20cursor%20&organizationSlug=%20" << true
            << openWith << "p5" << none << std::optional<QString>("cursor") << false;
        // The tool is optional for open-project but must not be lost when given; open-with,
        // further down, is rejected without one.
        QTest::newRow("open-project keeps its tool")
            << "wendmark://open-project?projectId=p6&tool=vscode" << true << openProject << "p6" << none
            << std::optional<QString>("vscode") << false;
        QTest::newRow("remote TRUE") << "wendmark://open-project?projectId=p&remote=TRUE" << true
                                     << openProject << "p" << none << none << true;
        // "%201" decodes to a space followed by 1, so this row covers trimming of the flag as well
        // as the value 1.
        QTest::newRow("remote 1") << "wendmark://open-project?projectId=p&remote=%201" << true << openProject
                                  << "p" << none << none << true;
        // An unrecognised flag value counts as false and does not reject the link.
        QTest::newRow("remote yes") << "wendmark://open-project?projectId=p&remote=yes" << true << openProject
                                    << "p" << none << none << false;
        // Decoding gives "../../etc" and "$(rm -rf ~)", and the parser returns both unchanged.
        // Code that uses these fields therefore receives arbitrary text and cannot assume an id is
        // a plain name.
        QTest::newRow("values stay data")
            << "wendmark://open-with?projectId=..%2F..%2Fetc&tool=%24(rm%20-rf%20~)" << true << openWith
            << "../../etc" << none << std::optional<QString>("$(rm -rf ~)") << false;

        QTest::newRow("other scheme")
            << "https://open-project?projectId=p" << false << 0 << "" << none << none << false;
        QTest::newRow("unknown action")
            << "wendmark://delete-project?projectId=p" << false << 0 << "" << none << none << false;
        QTest::newRow("no project id")
            << "wendmark://open-project" << false << 0 << "" << none << none << false;
        // A value of spaces only is treated like a missing one, so the check for presence has to
        // come after trimming.
        QTest::newRow("blank project id")
            << "wendmark://open-project?projectId=%20%20" << false << 0 << "" << none << none << false;
        QTest::newRow("open-with without tool")
            << "wendmark://open-with?projectId=p" << false << 0 << "" << none << none << false;
        QTest::newRow("open-with with blank tool")
            << "wendmark://open-with?projectId=p&tool=%20" << false << 0 << "" << none << none << false;
        QTest::newRow("empty") << "" << false << 0 << "" << none << none << false;
        // clang-format on
    }
    void parse() {
        QFETCH(QString, uri);
        QFETCH(bool, accepted);
        const auto link = parseOstrovaDeepLink(uri);
        QCOMPARE(link.has_value(), accepted);
        // For a rejected link there is no value to dereference, so the row ends here.
        if (!accepted)
            return;
        QFETCH(int, kind);
        QFETCH(QString, projectId);
        QFETCH(std::optional<QString>, organizationSlug);
        QFETCH(std::optional<QString>, tool);
        QFETCH(bool, remote);
        QCOMPARE(int(link->kind), kind);
        QCOMPARE(link->projectId, projectId);
        QCOMPARE(link->organizationSlug, organizationSlug);
        QCOMPARE(link->tool, tool);
        QCOMPARE(link->remote, remote);
    }

    // Follows the pending link through its life: the launch link fills it, later valid links
    // replace it, and consuming it empties it.
    void launchLinkIsPendingAndLaterLinksReplaceIt() {
        ScriptedReceiver receiver;
        receiver.launchLink = "wendmark://open-project?projectId=launch";
        PlatformDeepLinkService service(&receiver);
        awaitTask(service.initialize());
        awaitTask(service.initialize()); // a second call must not subscribe twice
        QCOMPARE(service.pendingLink()->projectId, QString("launch"));

        receiver.send("wendmark://open-project?projectId=first");
        // An unknown action between two valid links must not disturb the service: the next valid
        // link still becomes the pending one.
        receiver.send("wendmark://not-an-action?projectId=ignored");
        receiver.send("wendmark://open-project?projectId=second");
        QCOMPARE(service.pendingLink()->projectId, QString("second"));

        QList<OstrovaDeepLink> handled;
        service.setOnLink([&handled](const OstrovaDeepLink& link) { handled.append(link); });
        receiver.send("corvana://install-tools?projectId=third");
        // This is where a double subscription would show, because the listener would then have run
        // twice for one link.
        QCOMPARE(handled.size(), 1);
        QCOMPARE(handled[0].projectId, QString("third"));
        // Calling the listener does not use the link up. It stays pending until it is consumed,
        // and the second consume finds nothing.
        QCOMPARE(service.consumePendingLink()->projectId, QString("third"));
        QVERIFY(!service.consumePendingLink());
    }

    // The receiver's signal reaches the listener through the service, and an exception must not
    // travel back out through Qt's signal delivery. The link also has to stay pending, so a
    // failing handler does not lose it.
    void listenerErrorsStayInside() {
        ScriptedReceiver receiver;
        PlatformDeepLinkService service(&receiver);
        awaitTask(service.initialize());
        service.setOnLink([](const OstrovaDeepLink&) { throw std::runtime_error("handler failed"); });
        receiver.send("wendmark://open-project?projectId=p");
        QCOMPARE(service.pendingLink()->projectId, QString("p"));
    }

    // Covers three window cases: functions found but no current window, a window present, and no
    // functions found at all.
    void trayShowsTheCurrentWindowFoundByName() {
        TrayIconService tray; // looks the two functions up in this process
        awaitTask(tray.initialize());
        g_shownWindows.clear();
        g_currentWindow = nullptr;
        tray.showMainWindow();
        // With no current window the show function must not be called, not even with null, since
        // the fake would record that too.
        QVERIFY(g_shownWindows.isEmpty());
        g_currentWindow = &g_fakeWindow;
        tray.showMainWindow();
        QCOMPARE(g_shownWindows, QList<void*>{&g_fakeWindow});

        // This lookup answers null for every name, as in a process that does not export the window
        // functions.
        TrayIconService without(DesktopWindowBinding([](const char*) -> void* { return nullptr; }));
        without.showMainWindow(); // no host functions: nothing happens

        QSignalSpy changed(&tray, &TrayIconService::navigationTargetChanged);
        // Index -1 means no target in both directions: it is reported before a target is set, and
        // setting it clears the target.
        QCOMPARE(tray.navigationTargetIndex(), -1);
        tray.setNavigationTarget(TrayNavigationTarget::settings);
        QCOMPARE(tray.navigationTargetIndex(), 2);
        tray.setNavigationTargetIndex(-1);
        QVERIFY(!tray.navigationTarget());
        // One signal for choosing settings and one for clearing it; reading the index does not
        // emit.
        QCOMPARE(changed.count(), 2);
    }

    // Walks through a first launch that becomes primary, a second that delivers a link and a third
    // that has none to deliver.
    void secondLaunchHandsItsLinkToTheRunningInstance() {
        TempHome home;
        const QString socket = home.tempDir() + "/links.sock";
        // The option in front of the link shows that the arguments are searched for a link; its
        // position is not fixed.
        SingleInstanceDeepLinkReceiver first({"--workspace-mode", "wendmark://open-project?projectId=one"},
                                             socket, shortLimits());
        QCOMPARE(first.initialLink(), QString("wendmark://open-project?projectId=one"));
        QCOMPARE(awaitTask(first.start()), SingleInstanceDeepLinkReceiver::Role::primary);
        QVERIFY(first.isListening());

        // Initializing with a launch link also makes the wait below valid: pendingLink() already
        // holds "one", so it can be dereferenced before "two" arrives.
        PlatformDeepLinkService service(&first);
        awaitTask(service.initialize());
        QSignalSpy activated(&first, &SingleInstanceDeepLinkReceiver::activationRequested);

        SingleInstanceDeepLinkReceiver second({"corvana://open-with?projectId=two&tool=cursor"}, socket,
                                              shortLimits());
        QCOMPARE(awaitTask(second.start()), SingleInstanceDeepLinkReceiver::Role::handedOver);
        QVERIFY(!second.isListening());
        QTRY_COMPARE_WITH_TIMEOUT(service.pendingLink()->projectId, QString("two"), scaledMs(5000));
        QCOMPARE(*service.pendingLink()->tool, QString("cursor"));
        // A hand-over with a link asks for activation once, in addition to delivering the link.
        QCOMPARE(activated.count(), 1);

        // A plain second start without a link only brings the running app forward.
        SingleInstanceDeepLinkReceiver third(QStringList{}, socket, shortLimits());
        QCOMPARE(awaitTask(third.start()), SingleInstanceDeepLinkReceiver::Role::handedOver);
        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 2, scaledMs(5000));
        // A launch without a link must leave the pending one alone and not replace it with an
        // empty one.
        QCOMPARE(service.pendingLink()->projectId, QString("two"));
    }

    void firstLaunchDoesNotWaitForAnInstanceThatIsNotThere() {
        TempHome home;
        // The production limits: nobody listens, so nothing should wait for their 2 s.
        SingleInstanceDeepLinkReceiver receiver(QStringList{}, home.tempDir() + "/links.sock");
        QElapsedTimer clock;
        // Only start() is timed, so construction does not count towards the bound.
        clock.start();
        QCOMPARE(awaitTask(receiver.start()), SingleInstanceDeepLinkReceiver::Role::primary);
        QVERIFY2(clock.elapsed() < scaledMs(1000), qPrintable(QString::number(clock.elapsed())));
        QVERIFY(receiver.isListening());
    }

    void staleSocketIsTakenOver() {
        TempHome home;
        const QString socket = home.tempDir() + "/links.sock";
        // A file where the socket should be, as a crashed instance leaves it.
        QFile leftover(socket);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        // Binding a Unix socket to a path that already exists fails, so becoming primary here
        // means the leftover file was removed first. That is allowed because nobody holds the
        // instance lock.
        SingleInstanceDeepLinkReceiver receiver(QStringList{}, socket, shortLimits());
        QCOMPARE(awaitTask(receiver.start()), SingleInstanceDeepLinkReceiver::Role::primary);
        QVERIFY(receiver.isListening());
    }

    // A running instance that takes no connection (busy, its backlog full) refuses connects,
    // yet it lives: a second launch retries within the hand-over limit and leaves its socket
    // alone. Only once no process holds the instance lock is the socket taken over.
    void aBusyInstanceKeepsItsSocket() {
        TempHome home;
        const QString socket = home.tempDir() + "/links.sock";
        // The lock sits in a separate process so that killing that process releases it the way a
        // crash would.
        QProcess holder; // the running instance's lock, held by another process
        // -o: only flock itself holds the lock, so it goes when flock is killed; its child
        // ends when its input closes.
        holder.start("flock",
                     {"-o", SingleInstanceDeepLinkReceiver::lockPath(socket), "-c", "echo held; exec cat"});
        // The shell prints "held" only after flock has obtained the lock, so a readable line
        // proves the lock is in place before the second launch tries it.
        QVERIFY(waitFor([&] { return holder.canReadLine(); }, 5000));

        // Its socket, listening with a backlog already full and never accepting.
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        // Zero-filling supplies the terminator for the path copied in below, and the strict size
        // check leaves room for it.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(socket);
        QVERIFY(native.size() < qsizetype(sizeof(address.sun_path)));
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        QCOMPARE(::listen(listener, 0), 0);
        QList<int> queued;
        // Connects until the queue is full. Non-blocking clients get an error at that point where
        // a blocking connect would hang the test. On Linux a backlog of 0 still queues one
        // connection, so the second attempt is normally the one refused; eight is just an upper
        // bound.
        for (int i = 0; i < 8; ++i) {
            const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
                ::close(client);
                break;
            }
            queued.append(client);
        }
        // The inode identifies the socket file: deleting it and binding again would normally give
        // the same path a different number.
        struct stat before {};
        QCOMPARE(::lstat(native.constData(), &before), 0);

        SingleInstanceDeepLinkReceiver second({"wendmark://open-project?projectId=p1"}, socket,
                                              shortLimits());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(awaitTask(second.start()), SingleInstanceDeepLinkReceiver::Role::unanswered);
        // The lower bound proves that the launch kept retrying until close to the 1000 ms limit
        // and did not give up at the first refused connect. The 100 ms of slack absorbs timer
        // inaccuracy.
        QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!second.isListening());
        struct stat after {};
        QCOMPARE(::lstat(native.constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);

        // The instance dies (its socket file stays behind, as after a crash): the next launch
        // takes the socket over at once.
        for (const int client : queued)
            ::close(client);
        ::close(listener);
        // Closing the channel gives cat its end of input so it exits, while the kill ends flock
        // and with it the lock.
        holder.closeWriteChannel();
        holder.kill();
        // The lock is free only once flock has ended, so the next launch has to wait for that or
        // it could find the instance still alive.
        QVERIFY(waitFor([&] { return holder.state() == QProcess::NotRunning; }, 5000));
        SingleInstanceDeepLinkReceiver third(QStringList{}, socket, shortLimits());
        QCOMPARE(awaitTask(third.start()), SingleInstanceDeepLinkReceiver::Role::primary);
        QVERIFY(third.isListening());

        // While it lives, its lock keeps every later launch from taking the socket.
        SingleInstanceDeepLinkReceiver fourth(QStringList{}, socket, shortLimits());
        QCOMPARE(awaitTask(fourth.start()), SingleInstanceDeepLinkReceiver::Role::handedOver);
    }

    // Tests the two limits separately: the first client breaks the size limit, the second only the
    // time limit.
    void overlongOrUnfinishedHandOverIsDropped() {
        TempHome home;
        const QString socket = home.tempDir() + "/links.sock";
        auto limits = shortLimits();
        // The first link has 34 bytes of prefix and 200 of id, 234 in all, well over 64. The
        // silent client's 35 bytes fit, so only the 300 ms deadline can close that one.
        limits.maxLinkBytes = 64;
        limits.handOver = 300ms;
        SingleInstanceDeepLinkReceiver receiver(QStringList{}, socket, limits);
        QCOMPARE(awaitTask(receiver.start()), SingleInstanceDeepLinkReceiver::Role::primary);
        QSignalSpy links(&receiver, &DeepLinkReceiver::linkReceived);

        QLocalSocket client;
        client.connectToServer(socket);
        QVERIFY(awaitTask(qCoro(client).waitForConnected(1000ms)));
        client.write("wendmark://open-project?projectId=" + QByteArray(200, 'x') + "\n");
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, scaledMs(5000));

        QLocalSocket silent;
        silent.connectToServer(socket);
        QVERIFY(awaitTask(qCoro(silent).waitForConnected(1000ms)));
        silent.write("wendmark://open-project?projectId=p"); // never finished with a line break
        QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QLocalSocket::UnconnectedState, scaledMs(3000));
        // The silent client's text would parse as a link, yet it must not be delivered: without
        // the line break the receiver cannot know that it is complete.
        QCOMPARE(links.count(), 0);
    }

    void anOversizedLinkIsRefusedWithoutReachingTheRunningInstance_data() {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("refused");
        // The prefix is subtracted so that a row's count of x characters brings the whole link,
        // not just the id, to the stated size. With 34 bytes of prefix, the first row gives
        // exactly kMaxLinkBytes, which is still accepted.
        const int prefix = int(QByteArray("wendmark://open-project?projectId=").size());
        // clang-format off
        QTest::newRow("at the maximum")
            << int(SingleInstanceDeepLinkReceiver::kMaxLinkBytes) - prefix << false;
        QTest::newRow("one byte more")
            << int(SingleInstanceDeepLinkReceiver::kMaxLinkBytes) - prefix + 1 << true;
        QTest::newRow("120 KB") << 120 * 1024 << true;
        // clang-format on
    }
    void anOversizedLinkIsRefusedWithoutReachingTheRunningInstance() {
        QFETCH(int, bytes);
        QFETCH(bool, refused);
        TempHome home;
        const QString socket = home.tempDir() + "/links.sock";
        // Built without explicit limits, because the rows are measured against kMaxLinkBytes and
        // not against the values of shortLimits().
        SingleInstanceDeepLinkReceiver first(QStringList{}, socket);
        QCOMPARE(awaitTask(first.start()), SingleInstanceDeepLinkReceiver::Role::primary);
        QSignalSpy activated(&first, &SingleInstanceDeepLinkReceiver::activationRequested);
        QSignalSpy links(&first, &DeepLinkReceiver::linkReceived);
        QSignalSpy refusals(&first, &DeepLinkReceiver::laterLinkRefused);

        // The filler is ASCII, so the number of characters equals the number of bytes on the
        // socket.
        const QString link = "wendmark://open-project?projectId=" + QString(bytes, QLatin1Char('x'));
        SingleInstanceDeepLinkReceiver second({link}, socket);
        // The refusal is known from construction, before any contact with the running instance,
        // and the refused text is not kept as the initial link.
        QCOMPARE(second.initialLinkRefused(), refused);
        QCOMPARE(second.initialLink().isEmpty(), refused);
        const auto role = awaitTask(second.start());
        if (!refused) {
            QCOMPARE(role, SingleInstanceDeepLinkReceiver::Role::handedOver);
            QTRY_COMPARE_WITH_TIMEOUT(links.count(), 1, scaledMs(5000));
            QCOMPARE(refusals.count(), 0);
            return;
        }
        // The refusal reaches the running window, where its user looks; the link does not.
        QCOMPARE(role, SingleInstanceDeepLinkReceiver::Role::refused);
        QTRY_COMPARE_WITH_TIMEOUT(refusals.count(), 1, scaledMs(5000));
        // A refused launch still brings the running window forward, so the message can be seen.
        QCOMPARE(activated.count(), 1);
        // An absent signal cannot be waited for, so the event loop runs a little longer to let a
        // wrongly sent link show up.
        spinFor(100ms);
        QCOMPARE(links.count(), 0);
    }

    // With no instance running, the launch with a refused link becomes the instance: its own
    // window says so, and later launches reach it.
    void anOversizedLinkWithNoInstanceRunningStartsTheInstance() {
        TempHome home;
        const QString socket = home.tempDir() + "/links.sock";
        SingleInstanceDeepLinkReceiver first(
            {"wendmark://open-project?projectId=" + QString(120 * 1024, u'x')}, socket, shortLimits());
        QVERIFY(first.initialLinkRefused());
        QCOMPARE(awaitTask(first.start()), SingleInstanceDeepLinkReceiver::Role::primary);
        QVERIFY(first.isListening());
        QVERIFY(first.initialLink().isEmpty());
        QSignalSpy links(&first, &DeepLinkReceiver::linkReceived);
        SingleInstanceDeepLinkReceiver second({"wendmark://open-project?projectId=p1"}, socket,
                                              shortLimits());
        // The refused launch must end up as a fully working primary, so a normal link from a later
        // launch has to arrive.
        QCOMPARE(awaitTask(second.start()), SingleInstanceDeepLinkReceiver::Role::handedOver);
        QTRY_COMPARE_WITH_TIMEOUT(links.count(), 1, scaledMs(5000));
    }

    // Senders that drip, flood or never finish are cut off at their own limits, each on its own:
    // a proper hand-over meanwhile is taken at once.
    void slowAndLargeSendersDoNotHoldUpAHandOver() {
        TempHome home;
        const QString socket = home.tempDir() + "/links.sock";
        auto limits = shortLimits();
        // Longer than the 1000 ms allowed for the proper hand-over below (before scaling), so a
        // receiver that first waited for a slow sender's deadline would miss that bound.
        limits.handOver = 1500ms;
        SingleInstanceDeepLinkReceiver receiver(QStringList{}, socket, limits);
        QCOMPARE(awaitTask(receiver.start()), SingleInstanceDeepLinkReceiver::Role::primary);
        QSignalSpy links(&receiver, &DeepLinkReceiver::linkReceived);

        QLocalSocket flood;
        flood.connectToServer(socket);
        QVERIFY(awaitTask(qCoro(flood).waitForConnected(1000ms)));
        // Four MiB against a limit of 8192 bytes: this sender is to be cut off for size.
        flood.write(QByteArray(4 * 1024 * 1024, 'x'));
        QLocalSocket drip;
        drip.connectToServer(socket);
        QVERIFY(awaitTask(qCoro(drip).waitForConnected(1000ms)));
        QTimer dripping;
        // One byte every 20 ms is about 75 bytes in 1500 ms, far below the size limit, so only
        // time can end this sender. A deadline restarted by each byte would not expire while it
        // keeps dripping.
        QObject::connect(&dripping, &QTimer::timeout, &drip, [&drip] { drip.write("x"); });
        dripping.start(20ms);

        QElapsedTimer clock;
        clock.start();
        SingleInstanceDeepLinkReceiver proper({"wendmark://open-project?projectId=p1"}, socket, limits);
        QCOMPARE(awaitTask(proper.start()), SingleInstanceDeepLinkReceiver::Role::handedOver);
        QVERIFY2(clock.elapsed() < scaledMs(1000), qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(links.count(), 1, scaledMs(5000));
        QCOMPARE(links.first().first().toString(), QString("wendmark://open-project?projectId=p1"));

        QTRY_COMPARE_WITH_TIMEOUT(flood.state(), QLocalSocket::UnconnectedState, scaledMs(3000));
        QTRY_COMPARE_WITH_TIMEOUT(drip.state(), QLocalSocket::UnconnectedState, scaledMs(3000));
        // The count is checked again after both senders are closed, since dropping them must not
        // deliver their partial text as a link.
        QCOMPARE(links.count(), 1);
    }

    void socketLivesInAPrivateFolder() {
        TempHome home;
        HostInfo host;
        host.environment = home.environment();
        // Asking for the path also creates its folder, which is why the folder can be examined
        // right afterwards.
        const QString path =
            SingleInstanceDeepLinkReceiver::defaultSocketPath(host, home.paths(), "/settings/a");
        QVERIFY(path.startsWith(home.tempDir() + "/wendmark-zevurar-"));
        struct stat info {};
        // lstat does not follow symbolic links, so the mode belongs to the entry itself and not to
        // something it points to.
        QCOMPARE(::lstat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0700));

        // The instance is one per settings folder: a copy with its own settings (a demo home)
        // runs beside the user's, and the same folder always finds the same socket.
        QCOMPARE(SingleInstanceDeepLinkReceiver::defaultSocketPath(host, home.paths(), "/settings/a/"), path);
        QVERIFY(SingleInstanceDeepLinkReceiver::defaultSocketPath(host, home.paths(), "/settings/b") != path);

        // A folder of that name that others may enter is not used.
        QVERIFY(QFile::setPermissions(QFileInfo(path).absolutePath(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther | QFileDevice::ExeOther));
        QVERIFY(
            SingleInstanceDeepLinkReceiver::defaultSocketPath(host, home.paths(), "/settings/a").isEmpty());
    }

    // A HOME reached through a link is the same HOME: both spellings of one settings folder
    // meet one instance, whether the folder exists yet or not.
    void oneSettingsFolderUnderTwoSpellingsIsOneInstance_data() {
        QTest::addColumn<bool>("made");
        // clang-format off
        QTest::newRow("folder made") << true;
        QTest::newRow("folder not made yet") << false;
        // clang-format on
    }
    // Compares the computed paths first and then starts two receivers on them, so that both the
    // naming and the actual meeting are covered.
    void oneSettingsFolderUnderTwoSpellingsIsOneInstance() {
        QFETCH(bool, made);
        TempHome home;
        HostInfo host;
        host.environment = home.environment();
        const QString real = home.tempDir() + "/real-home";
        const QString linked = home.tempDir() + "/linked-home";
        QVERIFY(QDir().mkpath(real));
        QVERIFY(QFile::link(real, linked));
        const QString settings = "/.config/Wendmark/wendmark-zevurar";
        // When the folder is not made, it exists under neither spelling, and resolving the full
        // path has nothing to resolve. The link higher up, at linked-home, must still be followed
        // and the missing rest kept.
        if (made)
            QVERIFY(QDir().mkpath(real + settings));
        const QString path =
            SingleInstanceDeepLinkReceiver::defaultSocketPath(host, home.paths(), real + settings);
        QVERIFY(!path.isEmpty());
        QCOMPARE(SingleInstanceDeepLinkReceiver::defaultSocketPath(host, home.paths(), linked + settings),
                 path);
        // Guards against resolving too far: if the missing part were dropped, two different
        // folders under one home would share a socket.
        QVERIFY(SingleInstanceDeepLinkReceiver::defaultSocketPath(host, home.paths(), real + "/other") !=
                path);

        // The second launch under the other spelling reaches the first and hands its link over.
        SingleInstanceDeepLinkReceiver first(QStringList{}, path, shortLimits());
        QCOMPARE(awaitTask(first.start()), SingleInstanceDeepLinkReceiver::Role::primary);
        QSignalSpy links(&first, &DeepLinkReceiver::linkReceived);
        SingleInstanceDeepLinkReceiver second(
            {"wendmark://open-project?projectId=p1"},
            SingleInstanceDeepLinkReceiver::defaultSocketPath(host, home.paths(), linked + settings),
            shortLimits());
        QCOMPARE(awaitTask(second.start()), SingleInstanceDeepLinkReceiver::Role::handedOver);
        QTRY_COMPARE_WITH_TIMEOUT(links.count(), 1, scaledMs(5000));
    }

    void desktopEntryRegistersBothSchemes() {
        TempHome home;
        FakePrograms programs;
        programs.add("xdg-mime", "exit 0");
        HostInfo host;
        host.environment = home.environment();
        ProcessRunner runner(programs.environment(false));
        UrlSchemeRegistration registration(&runner, host, home.paths());
        // The space in the path forces the quoted form of the Exec line checked below.
        const QString exe = "/opt/Wendmark Zevurar/bin/wendmark-zevurar";
        QVERIFY(awaitTask(registration.install(exe)));

        const QString path = home.home() + "/.local/share/applications/wendmark-zevurar.desktop";
        QCOMPARE(registration.desktopEntryPath(), path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString entry = QString::fromUtf8(file.readAll());
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        // The line breaks at both ends make this match a whole line, so extra text before or after
        // it would fail.
        QVERIFY(entry.contains("\nExec=\"/opt/Wendmark Zevurar/bin/wendmark-zevurar\" %u\n"));
        QVERIFY(entry.contains("\nMimeType=x-scheme-handler/wendmark;x-scheme-handler/corvana;\n"));
        const auto calls = programs.calls("xdg-mime");
        // Both schemes are registered in one call, with the entry's file name and not its full
        // path.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].arguments, (QStringList{"default", "wendmark-zevurar.desktop",
                                                  "x-scheme-handler/wendmark", "x-scheme-handler/corvana"}));

        // Unchanged: nothing is rewritten and the user's choice of handler is left alone.
        QVERIFY(awaitTask(registration.install(exe)));
        QCOMPARE(programs.calls("xdg-mime").size(), 1);
    }

    // An empty expectation means that no entry may be produced at all for that executable.
    void execLineQuoting_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("exec");
        // clang-format off
        QTest::newRow("plain") << "/usr/bin/wendmark-zevurar" << "Exec=/usr/bin/wendmark-zevurar %u";
        // Two layers of escaping apply. Quoting turns $ into \$ and the quote into \", then the
        // desktop file's string rules double each backslash, so the file holds \\$ and \\" inside
        // the outer quotes.
        QTest::newRow("dollar and quote") << "/opt/a$b\"c/app" << "Exec=\"/opt/a\\\\$b\\\\\"c/app\" %u";
        // A single percent sign starts a field code such as %u, so a literal one is doubled. It
        // does not by itself call for quotes.
        QTest::newRow("percent") << "/opt/100%/app" << "Exec=/opt/100%%/app %u";
        QTest::newRow("relative") << "bin/app" << "";
        // Written out as it is, this path would end the Exec line early and begin a second one
        // with another command, so it yields no entry.
        QTest::newRow("line break") << "/opt/a\nExec=/bin/evil" << "";
        // clang-format on
    }
    void execLineQuoting() {
        QFETCH(QString, executable);
        QFETCH(QString, exec);
        const QString entry = UrlSchemeRegistration::desktopEntry(executable);
        if (exec.isEmpty()) {
            QVERIFY(entry.isEmpty());
            return;
        }
        QVERIFY2(entry.contains("\n" + exec + "\n"), qPrintable(entry));
    }
};

// Supplies main() with the application object whose event loop the sockets and timers need. The
// moc file is included after it because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(DeepLinksTest)
#include "test_deep_links.moc"
