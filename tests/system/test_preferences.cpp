#include "support/temp_home.h"
#include "system/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

class PreferencesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typedValuesSurviveReopening() {
        TempHome home;
        {
            SettingsPreferences prefs(home.preferencesFile());
            prefs.setString("platform_workspace_root", "/Users/a b/ws");
            prefs.setString("looks_like_bool", "true");
            prefs.setBool("rdp_gateway_enabled", true);
            prefs.setInt("rdp_gateway_port", 3389);
            prefs.setString("platform_project_last_opened_p/1", "x");
        }
        SettingsPreferences prefs(home.preferencesFile());
        QCOMPARE(prefs.getString("platform_workspace_root"), std::optional<QString>("/Users/a b/ws"));
        QCOMPARE(prefs.getBool("looks_like_bool"), std::nullopt);
        QCOMPARE(prefs.getBool("rdp_gateway_enabled"), std::optional<bool>(true));
        QCOMPARE(prefs.getInt("rdp_gateway_port"), std::optional<qint64>(3389));
        QCOMPARE(prefs.getString("rdp_gateway_port"), std::nullopt);
        QVERIFY(prefs.contains("platform_project_last_opened_p/1"));
        prefs.remove("rdp_gateway_port");
        QVERIFY(!prefs.contains("rdp_gateway_port"));
        QCOMPARE(prefs.getString("missing"), std::nullopt);
    }

    // Changes made together reach the file in one rewrite: none is on disk until all are.
    void changesMadeTogetherAreWrittenOnce() {
        TempHome home;
        const QString path = home.preferencesFile();
        SettingsPreferences prefs(path);
        prefs.setString("before", "x");
        const auto content = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray initial = content();
        QVERIFY(initial.contains("before=s:x"));
        QByteArray during;
        prefs.writeTogether([&](Preferences& together) {
            together.setString("a", "1");
            together.setBool("b", true);
            together.remove("before");
            during = content();
        });
        QCOMPARE(during, initial);
        const QByteArray after = content();
        QVERIFY(after.contains("a=s:1"));
        QVERIFY(after.contains("b=b:1"));
        QVERIFY(!after.contains("before"));
        // Single changes are on disk at once again.
        prefs.setInt("c", 7);
        QVERIFY(content().contains("c=i:7"));
    }

    // Every write rewrites the whole file, so a huge file (junk keys by the hundred thousand)
    // would stall each change: it is set aside whole, and the preferences start empty.
    void oversizedFileIsSetAside() {
        TempHome home;
        const QString path = home.preferencesFile();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QByteArray junk("[General]\nplatform_workspace_root=s:/kept\n");
        for (int i = 0; junk.size() <= SettingsPreferences::kMaxFileBytes; ++i)
            junk += "junk_" + QByteArray::number(i) + "=s:xxxxxxxxxxxxxxxxxxxxxxxx\n";
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(junk);
        }
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("Preferences file of \\d+ bytes .* set aside as .*"));
        SettingsPreferences prefs(path);
        QCOMPARE(prefs.getString("platform_workspace_root"), std::nullopt);
        QVERIFY(prefs.keys().isEmpty());
        prefs.setString("platform_workspace_root", "/fresh");
        QVERIFY(QFileInfo(path).size() < 1024);

        const QStringList aside =
            QDir(QFileInfo(path).absolutePath()).entryList({QFileInfo(path).fileName() + ".oversized-*"});
        QCOMPARE(aside.size(), 1);
        QFile kept(QFileInfo(path).absoluteDir().filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), junk);
    }

    // The app's own identity outlives a file set aside: the keys it names are read from it
    // line by line (wherever they stand among the junk) and nothing else comes back.
    void keptKeysOutliveASetAside() {
        TempHome home;
        const QString path = home.preferencesFile();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QByteArray junk("[General]\ndeveloper_computer_id=s:computer-1\nplatform_workspace_root=s:/gone\n");
        // A line far longer than any the app writes, hiding a key in it, is skipped whole.
        junk += "junk=s:" + QByteArray(64 * 1024, 'x') + "developer_computer_random_hostname=s:forged\n";
        for (int i = 0; junk.size() <= 3 * SettingsPreferences::kMaxFileBytes; ++i)
            junk += "junk_" + QByteArray::number(i) + "=s:xxxxxxxxxxxxxxxxxxxxxxxx\n";
        junk += "developer_computer_stable_device_id=s:device-1\n[Other]\ndeveloper_computer_public_hostname="
                "s:x\n";
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(junk);
        }
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("Preferences file of \\d+ bytes .* set aside as .*"));
        const QStringList kept{"developer_computer_stable_device_id", "developer_computer_id",
                               "developer_computer_random_hostname", "developer_computer_public_hostname"};
        SettingsPreferences prefs(path, SettingsPreferences::kMaxFileBytes, kept);
        QCOMPARE(prefs.getString("developer_computer_stable_device_id"), std::optional<QString>("device-1"));
        QCOMPARE(prefs.getString("developer_computer_id"), std::optional<QString>("computer-1"));
        QCOMPARE(prefs.keys().size(), 2);
        QVERIFY(QFileInfo(path).size() < 1024);
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList({"*.oversized-*"}).size(), 1);
    }

    void fileWithinTheLimitIsKept() {
        TempHome home;
        const QString path = home.preferencesFile();
        {
            SettingsPreferences prefs(path, 64);
            prefs.setString("a", "1234567890");
        }
        SettingsPreferences prefs(path, 64);
        QCOMPARE(prefs.getString("a"), std::optional<QString>("1234567890"));
        QVERIFY(QDir(QFileInfo(path).absolutePath()).entryList({"*.oversized-*"}).isEmpty());
    }

    // Under ctest every test runs with a fresh HOME of its own: what lands in the standard
    // folders by mistake never reaches the real user's files.
    void testsRunInAFreshHome() {
        const QString home = qEnvironmentVariable("ZEVURAR_TEST_HOME");
        if (home.isEmpty())
            QSKIP("started outside ctest");
        QCOMPARE(QDir::homePath(), home);
        QVERIFY(QDir(home).entryList(QDir::Files).isEmpty());
        for (const auto location : {QStandardPaths::AppConfigLocation, QStandardPaths::CacheLocation,
                                    QStandardPaths::AppDataLocation})
            QVERIFY2(QStandardPaths::writableLocation(location).startsWith(home + "/"),
                     qPrintable(QStandardPaths::writableLocation(location)));
    }
};

QTEST_GUILESS_MAIN(PreferencesTest)
#include "test_preferences.moc"
