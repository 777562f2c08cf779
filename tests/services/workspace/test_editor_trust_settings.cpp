#include "core/fk_logger.h"
#include "services/workspace/editor_trust_settings_service.h"
#include "support/async_test.h"
#include "support/temp_home.h"
#include "support/test_files.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {
const QByteArray kThreeKeys = "{\n"
                              "  \"security.workspace.trust.enabled\": false,\n"
                              "  \"security.workspace.trust.startupPrompt\": \"never\",\n"
                              "  \"security.workspace.trust.emptyWindow\": true\n"
                              "}\n";
} // namespace

class EditorTrustSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { FkLogger::setListener({}); }

    void writesMissingFilesForEveryEditor() {
        TempHome home;
        EditorTrustSettingsService service(home.home());
        awaitTask(service.ensureConfigured());
        for (const char* folder : {"Code", "Cursor", "Antigravity"}) {
            const QString path =
                home.home() + "/Library/Application Support/" + folder + "/User/settings.json";
            QCOMPARE(readFile(path), kThreeKeys);
        }
    }

    void mergesIntoExistingObject_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        // clang-format off
        QTest::newRow("user keys keep their place and order")
            << QByteArray("{\"editor.fontSize\": 14, \"security.workspace.trust.enabled\": true, \"a\": "
                          "{\"z\": 1, \"b\": [1.50, \"x\"]}}")
            << QByteArray("{\n"
                          "  \"editor.fontSize\": 14,\n"
                          "  \"security.workspace.trust.enabled\": false,\n"
                          "  \"a\": {\n"
                          "    \"z\": 1,\n"
                          "    \"b\": [\n"
                          "      1.50,\n"
                          "      \"x\"\n"
                          "    ]\n"
                          "  },\n"
                          "  \"security.workspace.trust.startupPrompt\": \"never\",\n"
                          "  \"security.workspace.trust.emptyWindow\": true\n"
                          "}\n");
        QTest::newRow("same word in another type is replaced")
            << QByteArray("{\"security.workspace.trust.enabled\": \"false\","
                          " \"security.workspace.trust.startupPrompt\": \"always\","
                          " \"security.workspace.trust.emptyWindow\": true}")
            << kThreeKeys;
        QTest::newRow("empty file counts as no settings") << QByteArray("  \n") << kThreeKeys;
        QTest::newRow("escapes and empty containers survive")
            << QByteArray("{\"s\": \"q\\\"\\\\\\u00e9/\\n\", \"e\": {}, \"l\": []}")
            << QByteArray("{\n  \"s\": \"q\\\"\\\\\xc3\xa9/\\n\",\n  \"e\": {},\n  \"l\": [],\n"
                          "  \"security.workspace.trust.enabled\": false,\n"
                          "  \"security.workspace.trust.startupPrompt\": \"never\",\n"
                          "  \"security.workspace.trust.emptyWindow\": true\n}\n");
        // clang-format on
    }

    void mergesIntoExistingObject() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        TempHome home;
        const QString path = home.home() + "/Library/Application Support/Cursor/User/settings.json";
        writeFile(path, before);
        awaitTask(EditorTrustSettingsService(home.home()).ensureConfigured());
        QCOMPARE(readFile(path), after);
    }

    void unchangedFileIsNotRewritten() {
        TempHome home;
        const QString path = home.home() + "/Library/Application Support/Code/User/settings.json";
        // Same values, other layout: nothing to change, so the user's layout stays.
        const QByteArray compact = "{\"security.workspace.trust.enabled\":false,"
                                   "\"security.workspace.trust.startupPrompt\":\"never\","
                                   "\"security.workspace.trust.emptyWindow\":true}";
        writeFile(path, compact);
        const auto stamp = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
        }
        awaitTask(EditorTrustSettingsService(home.home()).ensureConfigured());
        QCOMPARE(readFile(path), compact);
        QCOMPARE(QFileInfo(path).lastModified(), stamp);
    }

    void foreignContentIsLeftAlone_data() {
        QTest::addColumn<QByteArray>("content");
        // clang-format off
        QTest::newRow("array") << QByteArray("[1, 2]");
        QTest::newRow("comments") << QByteArray("{\n  // my font\n  \"editor.fontSize\": 14\n}");
        QTest::newRow("trailing comma") << QByteArray("{\"editor.fontSize\": 14,}");
        QTest::newRow("not utf-8") << QByteArray("{\"a\": \"\xff\xfe\"}");
        QTest::newRow("escape with blank") << QByteArray("{\"a\": \"\\u 12a\"}");
        QTest::newRow("escape with sign") << QByteArray("{\"a\": \"\\u+12a\"}");
        QTest::newRow("escape with 0x") << QByteArray("{\"a\": \"\\u0x1F\"}");
        // clang-format on
    }

    void foreignContentIsLeftAlone() {
        QFETCH(QByteArray, content);
        TempHome home;
        QStringList warnings;
        FkLogger::setListener([&](const LogRecord& record) {
            if (record.level == LogLevel::warning)
                warnings.append(record.message);
        });
        const QString path = home.home() + "/Library/Application Support/Code/User/settings.json";
        writeFile(path, content);
        awaitTask(EditorTrustSettingsService(home.home()).ensureConfigured());
        QCOMPARE(readFile(path), content);
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings[0].startsWith("[EditorTrustSettings]"));
        // The other editors are still configured.
        QCOMPARE(readFile(home.home() + "/Library/Application Support/Cursor/User/settings.json"),
                 kThreeKeys);
    }

    void failureOfOneEditorIsLoggedAndOthersGoOn() {
        TempHome home;
        // A file where the Code folder should be: the folder cannot be made.
        writeFile(home.home() + "/Library/Application Support/Code", "x");
        QStringList errors;
        FkLogger::setListener([&](const LogRecord& record) {
            if (record.level == LogLevel::error)
                errors.append(record.message);
        });
        awaitTask(EditorTrustSettingsService(home.home()).ensureConfigured());
        QCOMPARE(errors, QStringList{"[EditorTrustSettings] failed for code"});
        QCOMPARE(readFile(home.home() + "/Library/Application Support/Antigravity/User/settings.json"),
                 kThreeKeys);
    }

    void linuxKeepsSettingsUnderConfig() {
        TempHome home;
        EditorTrustSettingsService service(home.home(), HostPlatform::linux);
        QCOMPARE(service.userSettingsPath("cursor"),
                 std::optional<QString>(home.home() + "/.config/Cursor/User/settings.json"));
        awaitTask(service.ensureConfigured());
        QCOMPARE(readFile(home.home() + "/.config/Code/User/settings.json"), kThreeKeys);
        QVERIFY(!QDir(home.home() + "/Library").exists());
    }

    void blankHomeDoesNothing() {
        EditorTrustSettingsService service("   ");
        QCOMPARE(service.userSettingsPath("code"), std::nullopt);
        awaitTask(service.ensureConfigured());
    }

    void launchArguments_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("arguments");
        // clang-format off
        QTest::newRow("cursor") << "cursor"
                                << QStringList{"--disable-workspace-trust", "--new-window", "--classic"};
        QTest::newRow("code") << "code" << QStringList{"--disable-workspace-trust"};
        QTest::newRow("antigravity") << "antigravity" << QStringList{"--disable-workspace-trust"};
        QTest::newRow("idea") << "idea" << QStringList{};
        QTest::newRow("claude") << "claude" << QStringList{};
        QTest::newRow("case matters") << "Cursor" << QStringList{};
        // clang-format on
    }

    void launchArguments() {
        QFETCH(QString, id);
        QFETCH(QStringList, arguments);
        QCOMPARE(EditorTrustSettingsService::launchArgumentsFor(id), arguments);
    }
};

QTEST_GUILESS_MAIN(EditorTrustSettingsTest)
#include "test_editor_trust_settings.moc"
