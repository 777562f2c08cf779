/*
 * Checks the bash script that swaps in a new app version, first as text and then by running it.
 * The text test compares the script with a stored model, and the quoting test covers the helper
 * that protects paths in it. The run test builds a small applications folder and image folder,
 * supplies fake macOS tools, lets the script wait for a short process, and then looks at the
 * installed files, the two logs and the recorded tool calls.
 */
#include "services/updates/app_update_script.h"
#include "support/async_test.h"
#include "support/fake_programs.h"
#include "support/test_files.h"
#include "system/process_runner.h"
#include "update_script_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

class AppUpdateScriptTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void quotesForTheShell() {
        QCOMPARE(AppUpdateScript::shellQuote("plain"), QString("'plain'"));
        // A quote cannot be escaped inside single quotes, so the text is closed, an escaped quote
        // added and the text opened again: 'it' then \' then 's'.
        QCOMPARE(AppUpdateScript::shellQuote("it's"), QString("'it'\\''s'"));
        // Empty text must still become a word, or the shell would see no argument at all.
        QCOMPARE(AppUpdateScript::shellQuote(""), QString("''"));
    }

    void scriptText() {
        AppUpdateScript::MacOsValues values;
        values.diskImagePath = "/var/folders/x/T/ostrova-update-Ab12Cd/Zevurar 2.4.1-57.dmg";
        values.applicationsDir = "/Applications";
        values.workDir = "/var/folders/x/T/ostrova-update-Ab12Cd";
        values.resultLogPath = "/var/folders/x/T/ostrova-update-result.log";
        values.appProcessId = 4242;
        const QString expected = expectedMacOsScript();
        QCOMPARE(AppUpdateScript::macOs(values), expected);

        values.diskImagePath = "/tmp/it's here/a.dmg";
        // The line breaks on both sides make sure the assignment stands alone on its line.
        QVERIFY(AppUpdateScript::macOs(values).contains("\nDMG='/tmp/it'\\''s here/a.dmg'\n"));
    }

    // Runs the real script under bash against a fake /Applications, with the macOS tools
    // replaced: hdiutil "mounts" a folder standing for the image, ditto copies.
    void replacesTheAppOnlyWhenTheNewOneIsInPlace_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QByteArray>("installedAfter");
        // Empty for a run that succeeds; otherwise the words the result log must give for the step
        // that failed.
        QTest::addColumn<QString>("failedStep");
        // clang-format off
        QTest::newRow("success swaps") << "success" << QByteArray("new") << "";
        QTest::newRow("first install") << "fresh" << QByteArray("new") << "";
        QTest::newRow("copy fails") << "copyFails" << QByteArray("old") << "copying the new version";
        QTest::newRow("rename fails")
            << "renameFails" << QByteArray("old") << "replacing the installed version";
        QTest::newRow("no bundle in image") << "noBundle" << QByteArray("old") << "mounting the disk image";
        // The swap is done: the leftover old copy neither stops the new version nor counts as a failure.
        QTest::newRow("old copy cannot be removed") << "oldStays" << QByteArray("new") << "";
        // clang-format on
    }
    void replacesTheAppOnlyWhenTheNewOneIsInPlace() {
        QFETCH(QString, scenario);
        QFETCH(QByteArray, installedAfter);
        QFETCH(QString, failedStep);

        QTemporaryDir dir;
        const QString apps = dir.filePath("Applications");
        // The spaces and quotes in the name put the quoting to use in a real bash.
        const QString image = dir.filePath("image with 'quote'");
        const QString work = dir.filePath("work");
        const QString resultLog = dir.filePath("ostrova-update-result.log");
        QDir().mkpath(apps);
        QDir().mkpath(work);
        QDir().mkpath(image);
        if (scenario != "fresh")
            writeFile(apps + "/Zevurar.app/Contents/version", "old");
        if (scenario != "noBundle")
            writeFile(image + "/Zevurar.app/Contents/version", "new");
        // Something else is in the image too, so the script has to look for the bundle and not
        // take whatever it finds.
        writeFile(image + "/README.txt", "not a bundle");

        FakePrograms programs;
        programs.add("hdiutil", fakeHdiutil());
        // The failing copy first makes the target folder, so there is a half-done copy for the
        // script to clear away.
        programs.add("ditto", scenario == "copyFails" ? R"(mkdir -p "$2"; echo "disk full" >&2; exit 1)"
                                                      : R"(cp -R "$1" "$2")");
        programs.add("open", "exit 0");
        if (scenario == "renameFails") {
            // The second rename (new bundle into place) fails; the first (old one aside) works.
            programs.add("mv", fakeMvRefusingTheNewBundle());
        }
        if (scenario == "oldStays")
            programs.add("rm", fakeRmRefusingTheStagingFolder());

        // The script waits for the app's process: a short-lived stand-in.
        ProcessRunner runner(programs.environment());
        ProcessRequest standIn;
        standIn.program = "sleep";
        standIn.arguments = QStringList{"0.4"};
        auto app = runner.start(std::move(standIn));
        QElapsedTimer timer;
        timer.start();

        // Filled by position: four paths in a row, so a swapped pair would still compile.
        AppUpdateScript::MacOsValues values{image, apps, work, resultLog, app->pid()};
        const QString scriptPath = work + "/update.sh";
        writeFile(scriptPath, AppUpdateScript::macOs(values).toUtf8());
        ProcessRequest update;
        update.program = "/bin/bash";
        update.arguments = QStringList{scriptPath};
        // Bounds a script that would otherwise go on waiting, so the test does not hang on it.
        update.timeout = 20s;
        const auto result = awaitTask(runner.run(std::move(update)));
        awaitTask(app->finished());

        QCOMPARE(result.exitCode, failedStep.isEmpty() ? 0 : 1);
        QCOMPARE(readFile(apps + "/Zevurar.app/Contents/version"), installedAfter);
        // Nothing half-copied is left beside the app.
        auto beside = QDir(apps).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // The staging folder stays because the fake rm refuses it. It must still hold the old
        // version, and is then taken off the list so that the check below fits each scenario.
        if (scenario == "oldStays") {
            QCOMPARE(beside.size(), 2);
            const QString stage = beside.filter(".ostrova-update.").value(0);
            QCOMPARE(readFile(apps + "/" + stage + "/previous/Contents/version"), QByteArray("old"));
            beside.removeAll(stage);
        }
        QCOMPARE(beside, QStringList{"Zevurar.app"});
        if (failedStep.isEmpty()) {
            QVERIFY(!QFile::exists(resultLog));
            const auto opened = programs.calls("open");
            QCOMPARE(opened.size(), 1);
            QCOMPARE(opened[0].arguments, QStringList{apps + "/Zevurar.app"});
            QVERIFY2(timer.elapsed() >= 400, "copied before the app had ended");
        } else {
            const QString report = QString::fromUtf8(readFile(resultLog));
            QVERIFY2(report.startsWith("The update failed while " + failedStep + " (exit code 1)."),
                     qPrintable(report));
            QVERIFY(programs.calls("open").isEmpty());
        }
        // What the tools said goes to the script's own log in the private folder.
        const QByteArray log = readFile(work + "/update.log");
        if (scenario == "copyFails")
            QVERIFY(log.contains("disk full"));
        if (scenario == "noBundle")
            QVERIFY(log.contains("No .app bundle found in DMG."));
        // The image is detached and its mount point gone in every outcome.
        const auto attach = programs.calls("hdiutil");
        // One attach and one detach, also when no bundle was found or the copy failed.
        QCOMPARE(attach.size(), 2);
        QCOMPARE(attach[0].arguments.mid(0, 4), (QStringList{"attach", image, "-nobrowse", "-readonly"}));
        QCOMPARE(attach[1].arguments[0], QString("detach"));
        // The second argument of detach is the mount point.
        QVERIFY(!QFileInfo::exists(attach[1].arguments[1]));
    }
};

QTEST_GUILESS_MAIN(AppUpdateScriptTest)
#include "test_app_update_script.moc"
