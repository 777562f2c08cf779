/*
 * Checks how the desktop shell opens, reveals and picks folders on macOS and Linux, how a path is
 * judged to lie in iCloud Drive, how a login shell is recognised, and how a QML anchor sizes its
 * child. The shell and iCloud tests build a ShellFixture for one platform, put small scripts in
 * place of programs such as open, osascript, xdg-open or swift, and await the coroutine under
 * test. They then judge its result and, in many cases, the recorded arguments of the scripts. A
 * script must be in place before the call that needs it, and the fixture is built anew in each
 * test, so no recorded calls pass from one to the next.
 */
#include "services/desktop/native_platform_shell.h"
#include "support/async_test.h"
#include "support/fake_programs.h"
#include "support/process_probe.h"
#include "support/temp_home.h"
#include "system/folder_picker.h"
#include "system/host_info.h"
#include "system/process_runner.h"
#include "utils/login_shell.h"
#include "utils/mac_os_icloud_path.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest>
#include <csignal>

using namespace std::chrono_literals;

namespace {
// Stands in for the folder dialog by answering at once. Each call appends two entries to asked,
// the folder and then the prompt, so a test that compares the whole list has to do so before a
// second call. An unset answer plays the dialog closed without a choice.
class AnsweringFolderPicker : public FolderPicker {
public:
    std::optional<QString> answer;
    QStringList asked;
    QCoro::Task<std::optional<QString>> chooseFolder(QString initialFolder, QString prompt) override {
        asked << initialFolder << prompt;
        co_return answer;
    }
};

// A machine of the given platform with HOME, a system root and fake programs.
struct ShellFixture {
    TempHome home;
    FakePrograms programs;
    // Built from programs, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    ProcessRunner runner{programs.environment(false)};
    HostInfo host;
    AnsweringFolderPicker picker;
    // This and icloud receive the addresses of runner and picker. Being declared later, they are
    // destroyed first, while what they were given still exists.
    std::unique_ptr<NativePlatformShell> shell;
    std::unique_ptr<MacOsICloudPath> icloud;

    // The host is filled in completely before the two objects are made, since both constructors
    // take it.
    explicit ShellFixture(HostPlatform platform) {
        host.platform = platform;
        host.environment = home.environment(programs.binDir());
        shell = std::make_unique<NativePlatformShell>(&runner, host, home.paths(), &picker);
        icloud = std::make_unique<MacOsICloudPath>(&runner, host, home.paths());
    }
    // Places the script below the temporary root, so "/usr/bin/open" lands at root +
    // "/usr/bin/open" and the machine's own program is untouched. A second call for the same path
    // gives the program a new body.
    QString systemProgram(const QString& absolute, const QString& body) {
        return programs.addAt(home.root() + absolute, body);
    }
    // Takes a path below HOME and makes missing parents too; a folder that already exists is left
    // as it is.
    QString mkdir(const QString& relative) {
        const QString path = home.home() + "/" + relative;
        QDir().mkpath(path);
        return path;
    }
    // The user's iCloud Drive folder and a link to it from elsewhere in HOME.
    QString iCloudDriveWithLink() {
        // The link's target is the real folder, which is also what is returned, so a test can
        // compare a resolved link with it.
        const QString drive = mkdir("Library/Mobile Documents/com~apple~CloudDocs");
        QDir().mkpath(drive + "/Projects");
        QFile::link(drive, home.home() + "/CloudLink");
        return drive;
    }
};
} // namespace

// A slot whose name ends in _data fills the table for the slot of the same name without that
// ending, which then runs once per row.
class ShellHelpersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loginShellRuleIsOneForBashAndTheChecks_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        // clang-format off
        QTest::addRow("zsh") << "/bin/zsh" << "zsh" << "zsh";
        // A version after the name is cut off, whether joined by a dash, an underscore or nothing:
        // zsh-5.9 gives zsh, bash5.2 gives bash.
        QTest::addRow("zsh with a version") << "/usr/local/bin/zsh-5.9" << "zsh" << "zsh";
        QTest::addRow("bash with a version") << "/opt/bin/bash5.2" << "bash" << "bash";
        QTest::addRow("fish with an underscore version") << "/opt/fish_3.7.1" << "fish" << "fish";
        // Needs three steps at once: the backslash counts as a separator, case is ignored and .EXE
        // is dropped. The name stays pwsh while the kind is powershell.
        QTest::addRow("PowerShell on Windows") << "C:\\Program Files\\PowerShell\\7\\PWSH.EXE"
                                               << "pwsh"
                                               << "powershell";
        QTest::addRow("powershell with a version") << "/usr/bin/powershell-7" << "powershell" << "powershell";
        QTest::addRow("ksh93") << "/bin/ksh93" << "ksh" << "posix";
        QTest::addRow("sh") << "/bin/sh" << "sh" << "posix";
        // Exact names: a name that only contains a known shell is another shell.
        QTest::addRow("rbash") << "/bin/rbash" << "rbash" << "posix";
        // The part after the dash is no version, so nothing is cut and the kind falls to posix
        // instead of zsh.
        QTest::addRow("zsh-wrapper") << "/usr/local/bin/zsh-wrapper" << "zsh-wrapper" << "posix";
        // Cutting the digits as a version would leave no name, so here they stay.
        QTest::addRow("only digits") << "/bin/42" << "42" << "posix";
        QTest::addRow("blanks around") << "  /bin/zsh\t" << "zsh" << "zsh";
        // An empty path has an empty name but the kind bash, unlike an unknown shell, which is
        // posix.
        QTest::addRow("empty") << "" << "" << "bash";
        // clang-format on
    }
    // Holds the C++ functions and their bash counterparts to the same row, so a change to one rule
    // without the other fails here.
    void loginShellRuleIsOneForBashAndTheChecks() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QCOMPARE(loginShellName(path), name);
        QCOMPARE(loginShellKind(path), kind);
        QProcessEnvironment plain;
        plain.insert("PATH", "/usr/bin:/bin");
        const ProcessRunner runner(plain);
        ProcessRequest login;
        login.program = "/bin/bash";
        // After -c and the script, "bash" becomes $0 and the path $1, so the path arrives as data
        // and is not parsed as script text. For zsh-5.9 the output is "zsh|zsh".
        login.arguments = QStringList{
            "-c", loginShellScript() + "_cv_login_shell_name \"$1\"; printf '|'; _cv_login_shell_kind \"$1\"",
            "bash", path};
        const ProcessResult bash = awaitTask(runner.run(std::move(login)));
        QCOMPARE(bash.exitCode, 0);
        QCOMPARE(bash.outputText(), name + "|" + kind);
    }

    void macRevealAndOpenUseOpenWithAbsolutePaths() {
        ShellFixture f(HostPlatform::macos);
        f.systemProgram("/usr/bin/open", "exit 0");
        const QString file = f.home.writeFile("Dev/notes.txt", "x");
        const QString folder = f.mkdir("Dev");

        // The blanks around the path must be gone by the time open is called, as the first
        // recorded call shows.
        QVERIFY(awaitTask(f.shell->revealPathInFileManager("  " + file + "  ")));
        QVERIFY(awaitTask(f.shell->revealPathInFileManager(folder)));
        // A missing path whose parent exists opens that parent. On the next line the parent is
        // missing as well, and the answer is false.
        QVERIFY(awaitTask(f.shell->revealPathInFileManager(folder + "/not-yet")));
        QVERIFY(!awaitTask(f.shell->revealPathInFileManager(folder + "/missing/deeper")));
        QVERIFY(!awaitTask(f.shell->revealPathInFileManager("   ")));
        QVERIFY(!awaitTask(f.shell->openPathInFileManager("")));

        // A relative path that looks like an option reaches open as an absolute path.
        QDir().mkpath(QDir::current().filePath("-a"));
        QVERIFY(awaitTask(f.shell->openPathInFileManager("-a")));
        // The folder was made in the working directory of the test process, not under HOME, so it
        // is removed by hand.
        QDir::current().rmdir("-a");

        const auto calls = f.programs.calls("open");
        // Of the seven requests only the file, the folder, the missing child and "-a" reach open.
        // The two blank paths and the one without a parent are refused before any process starts.
        QCOMPARE(calls.size(), 4);
        QCOMPARE(calls[0].arguments, (QStringList{"-R", file}));
        QCOMPARE(calls[1].arguments, QStringList{folder});
        QCOMPARE(calls[2].arguments, QStringList{folder});
        QCOMPARE(calls[3].arguments, QStringList{QDir::current().absoluteFilePath("-a")});
    }

    void openCreatesMissingFoldersAndReportsFailure() {
        ShellFixture f(HostPlatform::macos);
        f.systemProgram("/usr/bin/open", "exit 1");
        const QString nested = f.home.home() + "/Work/a/b";
        // The folders are made before open runs, so they exist afterwards even though the call
        // reports failure.
        QVERIFY(!awaitTask(f.shell->openPathInFileManager(nested, true))); // open fails with 1
        QVERIFY(QFileInfo(nested).isDir());
        QCOMPARE(f.programs.calls("open").size(), 1);

        f.systemProgram("/usr/bin/open", "exit 0");
        f.home.writeFile("plain-file", "x");
        // A plain file stands where a parent folder would be needed, so the folder cannot be made
        // and open is not started.
        QVERIFY(!awaitTask(f.shell->openPathInFileManager(f.home.home() + "/plain-file/sub", true)));
        // Still the one call from above: giving open a new body does not clear what was recorded.
        QCOMPARE(f.programs.calls("open").size(), 1);
    }

    void macPickDirectory_data() {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("script");
        // clang-format off
        QTest::newRow("with folder") << "  /Users/me/Dev  "
                                     << "Select workspace root"
                                     << "POSIX path of (choose folder with prompt \"Select workspace root\" "
                                        "default location (POSIX file \"/Users/me/Dev\"))";
        QTest::newRow("no folder") << "" << "Pick" << "POSIX path of (choose folder with prompt \"Pick\")";
        QTest::newRow("quotes and backslashes")
            << "/tmp/a\"b\\"
            << "say \"x\" \\ & do shell script \"y"
            << "POSIX path of (choose folder with prompt \"say \\\"x\\\" \\\\ & do shell script \\\"y\" "
               "default location (POSIX file \"/tmp/a\\\"b\\\\\"))";
        // clang-format on
    }
    void macPickDirectory() {
        QFETCH(QString, initial);
        QFETCH(QString, prompt);
        QFETCH(QString, script);
        ShellFixture f(HostPlatform::macos);
        f.systemProgram("/usr/bin/osascript", "echo '/Users/me/Dev/'");
        // The line break that echo adds is removed from the answer, while the trailing slash
        // stays.
        QCOMPARE(awaitTask(f.shell->pickDirectory(initial, prompt)),
                 std::optional<QString>("/Users/me/Dev/"));
        const auto calls = f.programs.calls("osascript");
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].arguments, (QStringList{"-e", script}));
    }

    void macPickDirectoryCancelledOrEmpty() {
        ShellFixture f(HostPlatform::macos);
        f.systemProgram("/usr/bin/osascript", "echo 'execution error: User canceled. (-128)' >&2; exit 1");
        QCOMPARE(awaitTask(f.shell->pickDirectory("", "Pick")), std::nullopt);
        // Here the program succeeds but prints only blanks, which counts as no choice, just like
        // the failing exit above.
        f.systemProgram("/usr/bin/osascript", "echo '   '");
        QCOMPARE(awaitTask(f.shell->pickDirectory("", "Pick")), std::nullopt);
    }

    void linuxOpensWithXdgOpenAndNeverStartsOpen() {
        ShellFixture f(HostPlatform::linux);
        f.programs.add("xdg-open", "exit 0");
        f.programs.add("open", "exit 0");
        // With an open at both places, the zero count below means that it was not started, rather
        // than not found.
        f.systemProgram("/usr/bin/open", "exit 0");
        const QString file = f.home.writeFile("Dev/notes.txt", "x");
        const QString folder = QFileInfo(file).absolutePath();

        QVERIFY(awaitTask(f.shell->revealPathInFileManager(file)));
        QVERIFY(awaitTask(f.shell->revealPathInFileManager(folder)));
        QVERIFY(awaitTask(f.shell->openPathInFileManager(folder + "/new", true)));
        const auto calls = f.programs.calls("xdg-open");
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls[0].arguments, QStringList{folder}); // the file's folder: no selection on Linux
        QCOMPARE(calls[1].arguments, QStringList{folder});
        QCOMPARE(calls[2].arguments, QStringList{folder + "/new"});
        QCOMPARE(f.programs.calls("open").size(), 0);

        // The exit status decides the answer: a status other than zero makes the same folder fail.
        f.programs.add("xdg-open", "exit 4");
        QVERIFY(!awaitTask(f.shell->openPathInFileManager(folder)));
    }

    // An opener that runs the file manager in its own place (xdg-open without a desktop's own
    // opener) has opened the folder: the file manager is the user's, and lives on.
    void theFileManagerAnOpenerStartsLivesOn() {
        ShellFixture f(HostPlatform::linux);
        const QString pidFile = f.home.home() + "/file-manager.pid";
        // The script writes its own process id and then exec replaces it with sleep under that
        // same id, so the file names the process that must survive.
        f.programs.add("xdg-open", QString("echo $$ > '%1'; exec /bin/sleep 30").arg(pidFile));
        // A shell of its own with a short limit: sleep runs for 30 seconds, far beyond 300 ms, so
        // the call has to succeed without the opener having ended.
        NativePlatformShell shell(&f.runner, f.host, f.home.paths(), &f.picker,
                                  NativePlatformShell::Limits{.open = 300ms});
        QVERIFY(awaitTask(shell.openPathInFileManager(f.mkdir("Dev"))));
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t fileManager = static_cast<pid_t>(file.readAll().trimmed().toLong());
        // Text that is no number converts to 0, and kill with 0 would signal the test's own
        // process group.
        QVERIFY(fileManager > 0);
        // Leaves time for a delayed kill to show before the process is checked.
        spinFor(scaled(500ms));
        // The state is stored and the process ended before the check, because a failing QVERIFY
        // returns at once and would leave sleep running.
        const bool running = processAlive(fileManager);
        ::kill(fileManager, SIGKILL);
        QVERIFY(running);
    }

    void linuxPicksThroughTheFolderDialog() {
        ShellFixture f(HostPlatform::linux);
        f.picker.answer = f.home.home() + "/Dev";
        QCOMPARE(awaitTask(f.shell->pickDirectory("  /srv  ", "Select workspace root")),
                 std::optional<QString>(f.home.home() + "/Dev"));
        QCOMPARE(f.picker.asked, (QStringList{"/srv", "Select workspace root"}));
        f.picker.answer.reset();
        QCOMPARE(awaitTask(f.shell->pickDirectory("", "Pick")), std::nullopt);

        // Without a picker there is nothing to ask, and the result is the same as for a cancelled
        // dialog.
        NativePlatformShell withoutPicker(&f.runner, f.host, f.home.paths(), nullptr);
        QCOMPARE(awaitTask(withoutPicker.pickDirectory("", "Pick")), std::nullopt);
    }

    void iCloudPath_data() {
        QTest::addColumn<int>("platform");
        QTest::addColumn<QString>("path"); // below HOME; "~" stands for HOME
        QTest::addColumn<bool>("synced");
        // Both platforms get the same six rows. No swift script is put in place for them, so the
        // macOS rows exercise the answer found without the interpreter.
        for (const auto platform : {HostPlatform::linux, HostPlatform::macos}) {
            const QByteArray name = platform == HostPlatform::linux ? "linux " : "macos without interpreter ";
            const int p = int(platform);
            // clang-format off
            QTest::newRow(name + "inside iCloud Drive")
                << p << "~/Library/Mobile Documents/com~apple~CloudDocs/Projects" << true;
            QTest::newRow(name + "link into iCloud Drive") << p << "~/CloudLink" << true;
            // The last folder does not exist, so the link has to be resolved in the part of the
            // path that does.
            QTest::newRow(name + "new folder below the link") << p << "~/CloudLink/new-workspace" << true;
            QTest::newRow(name + "local folder") << p << "~/Dev" << false;
            QTest::newRow(name + "new local folder") << p << "~/Dev/new" << false;
            QTest::newRow(name + "blank") << p << "   " << false;
            // clang-format on
        }
        QTest::newRow("linux tilde through the link") << int(HostPlatform::linux) << "~~/CloudLink/x" << true;
        QTest::newRow("linux nested new folders below the link")
            << int(HostPlatform::linux) << "~/CloudLink/a/b/c" << true;
    }
    void iCloudPath() {
        QFETCH(int, platform);
        QFETCH(QString, path);
        QFETCH(bool, synced);
        ShellFixture f(static_cast<HostPlatform>(platform));
        f.iCloudDriveWithLink();
        f.mkdir("Dev");
        // The double tilde is tested first because it also starts with a single one.
        // "~~/CloudLink/x" is passed on as "~/CloudLink/x", while "~/Dev" becomes HOME + "/Dev".
        if (path.startsWith("~~"))
            path = path.mid(1); // a literal tilde, expanded against HOME
        else if (path.startsWith("~"))
            path = f.home.home() + path.mid(1);
        QCOMPARE(awaitTask(f.icloud->isICloudSyncedPath(path)), synced);
    }

    void macResolvesThroughTheScriptInterpreter() {
        ShellFixture f(HostPlatform::macos);
        f.systemProgram("/usr/bin/swift", "echo '/Users/me/Library/Mobile Documents/com~apple~CloudDocs/x'");
        // The path has no iCloud marker and was not created, so the answer can only come from what
        // the script prints.
        QVERIFY(awaitTask(f.icloud->isICloudSyncedPath("~/Elsewhere")));
        const auto calls = f.programs.calls("swift");
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].arguments.size(), 3);
        QCOMPARE(calls[0].arguments[0], QString("-e"));
        QVERIFY(calls[0].arguments[1].contains("resolvingSymlinksInPath"));
        QCOMPARE(calls[0].arguments[2], QString("~/Elsewhere")); // an argument, never part of the script

        // A path with the marker needs no process at all.
        QVERIFY(awaitTask(f.icloud->isICloudSyncedPath("/x/Mobile Documents/com~apple~CloudDocs")));
        QCOMPARE(f.programs.calls("swift").size(), 1);

        // A failing interpreter falls back to the in-process answer.
        f.systemProgram("/usr/bin/swift", "exit 1");
        // The drive and its link are made only now, and with swift failing the link must still
        // resolve to the real folder.
        const QString link = f.iCloudDriveWithLink();
        QCOMPARE(awaitTask(f.icloud->resolveCanonicalPath(f.home.home() + "/CloudLink")),
                 std::optional<QString>(link));
        QCOMPARE(awaitTask(f.icloud->resolveCanonicalPath(" ")), std::nullopt);
    }

    void semanticsAnchorShowsItsChildUnchanged() {
        QQmlEngine engine;
        engine.addImportPath("qrc:/");
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Zevurar\n"
                          "MacosE2eSemanticsAnchor { Rectangle { objectName: 'child'; implicitWidth: 120; "
                          "implicitHeight: 40 } }",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        // On a QML error create returns null, and the component's error text then becomes the
        // failure message.
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* anchor = qobject_cast<QQuickItem*>(object.get());
        QCOMPARE(anchor->childItems().size(), 1);
        QQuickItem* child = anchor->childItems().first();
        QCOMPARE(child->objectName(), QString("child"));
        // Size flows both ways: the anchor takes its implicit size from the child, and the child
        // is stretched to the size set on the anchor, 300 by 200 instead of 120 by 40.
        QCOMPARE(anchor->implicitWidth(), 120.0);
        anchor->setSize(QSizeF(300, 200));
        QCOMPARE(child->size(), QSizeF(300, 200));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the code that moc generates for it has to
// be included after it.
QTEST_MAIN(ShellHelpersTest)
#include "test_shell_helpers.moc"
