#include "git_fixture.h"
#include "services/git/git_workspace_scope.h"

#include <QFileInfo>
#include <QtTest>
#include <unistd.h>

namespace {
const QString kToken = QStringLiteral("glpat-SECRET-7f3a9c");
const QString kOrigin = QStringLiteral("https://gitlab.wendmark.test");

QJsonObject tokenAnswer(const QString& token = kToken) {
    QJsonObject answer{{"patName", "zevurar-dana-laptop"}, {"patExists", false}, {"action", "created"}};
    if (!token.isEmpty())
        answer.insert("token", token);
    return answer;
}

DeveloperToolStatus gitStatus(bool installed, bool attention) {
    DeveloperToolStatus status;
    status.name = "Git";
    status.executable = "git";
    status.installed = installed;
    status.needsAttention = attention;
    return status;
}
} // namespace

class GitSetupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void setUpSessionRunsEveryStepAndKeepsTheTokenOutOfFilesArgumentsAndRemotes() {
        GitFixture f;
        f.answerConfig();
        f.answerToken(tokenAnswer());
        const QString repository = f.workspaceRoot + "/acme/shop/app";
        f.makeRepository(repository, QStringLiteral("git@%1:acme/shop/app.git").arg(kProductHost));
        auto& service = f.make();

        const auto events =
            readAll(service.configureGitIdentitySession("dana@example.com", "dana@example.com", "Dana Demo"));
        const QStringList expected{
            "Erstelle Konfigurationsverzeichnis…",
            "Setze user.name=Dana Demo",
            "Setze user.email=dana@example.com",
            "Setze credential.helper für Workspace…",
            "Setze pull.rebase=false für gitlab.wendmark.test…",
            "Richte Git Pre-Commit Hook ein…",
            "GitLab Token wird vorbereitet…",
            "GitLab PAT zevurar-dana-laptop (created) bereitgestellt.",
            "Setze credential.https://gitlab.wendmark.test.username=oauth2 für dana@example.com",
            "Speichere GitLab-Zugangsdaten…",
            "Aktualisiere Workspace-Scope in ~/.gitconfig…",
            "Stelle Git-Remotes auf gitlab.wendmark.test um…",
            "Remote umgestellt: acme/shop/app",
            "1 Remote auf gitlab.wendmark.test umgestellt.",
            "Entferne alte globale Plattform-Git-Einstellungen…",
            "Git-Konfiguration abgeschlossen.",
        };
        QCOMPARE(messagesOf(events), expected);
        QCOMPARE(events.last().state, DeveloperToolInstallState::success);
        for (qsizetype i = 0; i + 1 < events.size(); ++i)
            QCOMPARE(events[i].state, DeveloperToolInstallState::running);

        // The platform file holds identity, helpers, rebase rule, hooks path and user name.
        const QString file = f.configFile();
        QCOMPARE(file, f.home.home() + "/.config/wendmark/workspace-git.config");
        QCOMPARE(f.git({"config", "--file", file, "user.name"}), QString("Dana Demo"));
        // First the empty entry that clears other helpers, then ours.
        QCOMPARE(f.git({"config", "-z", "--file", file, "--get-all", "credential.helper"}),
                 QChar(0) + f.helperPath + QChar(0));
        QCOMPARE(f.git({"config", "--file", file, "pull.rebase"}), QString("false"));
        QCOMPARE(f.git({"config", "--file", file, "core.hooksPath"}),
                 f.home.home() + "/.config/wendmark/git-hooks");
        QCOMPARE(f.git({"config", "--file", file, "credential." + kOrigin + ".username"}), QString("oauth2"));

        // The scope block is the whole new ~/.gitconfig.
        const QString block = "# BEGIN corvana workspace git scope\n"
                              "[includeIf \"gitdir:" +
                              f.workspaceRoot +
                              "/\"]\n"
                              "\tpath = " +
                              file +
                              "\n"
                              "[credential \"" +
                              kOrigin +
                              "\"]\n"
                              "\thelper =\n"
                              "\thelper = " +
                              f.helperPath +
                              "\n"
                              "\tusername = oauth2\n"
                              "# END corvana workspace git scope\n";
        QCOMPARE(f.readHome(".gitconfig"), block);
        // Real git inside the workspace sees the platform's settings through the scope...
        QCOMPARE(f.git({"config", "user.email"}, repository), QString("dana@example.com"));
        // ...and outside it does not.
        QCOMPARE(f.git({"config", "user.email"}, f.home.home()), QString());

        // The remote moved to the plain HTTPS form, without any credentials in it.
        const QString remote = f.git({"remote", "get-url", "origin"}, repository);
        QCOMPARE(remote, QStringLiteral("https://%1/acme/shop/app.git").arg(kProductHost));

        // The token reached the helper, and only through git's standard input.
        QCOMPARE(f.storedCredential("https-gitlab.wendmark.test"),
                 "username=oauth2\npassword=" + kToken + "\n");
        QVERIFY2(f.filesHolding(kToken.toUtf8()).isEmpty(),
                 qPrintable(f.filesHolding(kToken.toUtf8()).join(", ")));
        const auto gitCalls = f.programs.calls("git");
        QVERIFY(!gitCalls.isEmpty());
        int approvals = 0;
        for (const auto& call : gitCalls) {
            QVERIFY2(!call.arguments.join(' ').contains(kToken), qPrintable(call.arguments.join(' ')));
            for (const auto& value : call.environment)
                QVERIFY(!value.contains(kToken));
            if (call.arguments.endsWith("approve")) {
                ++approvals;
                QCOMPARE(call.environment.value("GIT_TERMINAL_PROMPT"), QString("0"));
                QCOMPARE(call.environment.value("GCM_INTERACTIVE"), QString("never"));
                QVERIFY(call.standardInput.contains("password=" + kToken.toUtf8() + "\n"));
            }
        }
        QCOMPARE(approvals, 1);

        // The backend heard who asks, with the session's token, and that nothing was stored yet.
        const auto requests = f.backend.requests("POST", "/my/gitlab-tokens/ensure-native-app");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("authorization"), QByteArray("Bearer session-access-token"));
        const QJsonObject body = QJsonDocument::fromJson(requests[0].body).object();
        QCOMPARE(body.value("hostname").toString(), QString("dana-laptop"));
        QCOMPARE(body.value("hasLocalToken").toBool(true), false);

        QCOMPARE(awaitTask(service.loadLocalGitAccessToken()), std::optional<QString>(kToken));
        QCOMPARE(awaitTask(service.loadGitIdentity()), (GitIdentity{"Dana Demo", "dana@example.com"}));
    }

    void preCommitHookIsByteExactAndExecutable() {
        GitFixture f;
        f.answerConfig();
        auto& service = f.make();
        awaitTask(service.ensureWorkspaceGitHooksConfigured());
        QFile hook(f.home.home() + "/.config/wendmark/git-hooks/pre-commit");
        QVERIFY(hook.open(QIODevice::ReadOnly));
        QCOMPARE(hook.readAll(), QByteArray("#!/bin/sh\nset -e\nif ! command -v cv >/dev/null 2>&1; then\n"
                                            "  echo \"cv CLI is not installed.\" >&2\n  exit 1\nfi\n"
                                            "exec cv git pre-commit check\n"));
        QVERIFY(QFileInfo(hook.fileName()).isExecutable());

        // A commit in the workspace runs it: without cv on PATH it is refused with its message.
        const QString repository = f.workspaceRoot + "/acme/shop/app";
        f.makeRepository(repository, {});
        QProcess commit;
        commit.setProcessEnvironment(f.environment);
        commit.start("/usr/bin/git", {"-C", repository, "-c", "user.name=D", "-c", "user.email=d@example.com",
                                      "commit", "--allow-empty", "-m", "x"});
        QVERIFY(commit.waitForFinished(scaledMs(15000)));
        QVERIFY(commit.exitCode() != 0);
        QVERIFY(commit.readAllStandardError().contains("cv CLI is not installed."));
    }

    void olderPlatformFolderIsUsedUntilTheNewOneExists() {
        GitFixture f;
        f.answerConfig();
        QDir().mkpath(f.home.home() + "/.config/corvana");
        auto& service = f.make();
        awaitTask(service.ensureWorkspaceGitHooksConfigured());
        QVERIFY(QFileInfo::exists(f.home.home() + "/.config/corvana/git-hooks/pre-commit"));
        QVERIFY(!QFileInfo::exists(f.home.home() + "/.config/wendmark"));
        QDir().mkpath(f.home.home() + "/.config/wendmark");
        QCOMPARE(service.paths().configPath(), f.home.home() + "/.config/wendmark/workspace-git.config");
    }

    void backendRefusalEndsTheSessionWithItsMessage_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // clang-format off
        QTest::newRow("own message") << 403 << QByteArray(R"({"message":"Kein GitLab-Zugang für dich."})")
                                     << "Kein GitLab-Zugang für dich.";
        QTest::newRow("blank message") << 500 << QByteArray(R"({"message":"   "})")
                                       << "GitLab Token konnte nicht vorbereitet werden (HTTP 500).";
        QTest::newRow("object expected") << 200 << QByteArray("[1]") << "Unerwartete Backend-Antwort.";
        // clang-format on
    }

    void backendRefusalEndsTheSessionWithItsMessage() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        GitFixture f;
        f.answerConfig();
        f.backend.onJson("POST", "/my/gitlab-tokens/ensure-native-app", status, body);
        auto& service = f.make();
        const auto events = readAll(service.configureGitIdentitySession("d@example.com", "", "D"));
        QCOMPARE(events.last().message, message);
        QCOMPARE(events.last().state, DeveloperToolInstallState::failure);
        QCOMPARE(events[events.size() - 2].message, QString("GitLab Token wird vorbereitet…"));
        // Name, helpers and hooks stay written; the scope is not touched.
        QCOMPARE(f.git({"config", "--file", f.configFile(), "user.name"}), QString("D"));
        QVERIFY(!QFileInfo::exists(f.home.home() + "/.gitconfig"));
    }

    void signedOutSessionFailsAtTheTokenStep() {
        GitFixture f;
        f.answerConfig();
        f.accessToken.reset();
        const auto events = readAll(f.make().configureGitIdentitySession("d@example.com", "", "D"));
        QCOMPARE(events.last().message, QString("Nicht angemeldet."));
        QCOMPARE(f.backend.count("POST", "/my/gitlab-tokens/ensure-native-app"), 0);
    }

    void withoutAnyTokenTheCredentialStepsAreSkipped() {
        GitFixture f;
        f.answerConfig();
        f.answerToken(tokenAnswer(QString()));
        const auto messages =
            messagesOf(readAll(f.make().configureGitIdentitySession("d@example.com", "", "D")));
        QVERIFY(messages.contains("Kein Git-Token lokal verfügbar – Credentials werden übersprungen."));
        QVERIFY(!messages.join('\n').contains("GitLab PAT "));
        QCOMPARE(messages.last(), QString("Git-Konfiguration abgeschlossen."));
    }

    void aStoredTokenIsUsedWhenTheBackendHandsOutNone() {
        GitFixture f;
        f.answerConfig();
        f.answerToken(tokenAnswer());
        auto& service = f.make();
        awaitTask(service.storeGitAccessTokenLocally(kToken));
        f.answerToken(tokenAnswer(QString()));
        const auto messages =
            messagesOf(readAll(service.configureGitIdentitySession("d@example.com", "", "D")));
        QVERIFY(!messages.join('\n').contains("GitLab PAT "));
        // No label: the host names whom the user name is for.
        QVERIFY(messages.contains(
            "Setze credential.https://gitlab.wendmark.test.username=oauth2 für gitlab.wendmark.test"));
        QCOMPARE(messages.last(), QString("Git-Konfiguration abgeschlossen."));
        const auto requests = f.backend.requests("POST", "/my/gitlab-tokens/ensure-native-app");
        QCOMPARE(QJsonDocument::fromJson(requests.last().body).object().value("hasLocalToken").toBool(),
                 true);
    }

    void gitMissingFailsAtOnce() {
        GitFixture f;
        f.gitInstalled = false;
        const auto events = readAll(f.make().configureGitIdentitySession("d@example.com", "", "D"));
        QCOMPARE(messagesOf(events), QStringList{"Git wurde nicht gefunden."});
        QCOMPARE(events.last().state, DeveloperToolInstallState::failure);
        QVERIFY(!QFileInfo::exists(f.home.home() + "/.config/wendmark"));
    }

    void cancelKeepsTheRunGoingButDropsItsFinalEvent() {
        GitFixture f;
        f.answerConfig();
        f.answerToken(tokenAnswer());
        const auto session = f.make().configureGitIdentitySession("d@example.com", "", "D");
        const auto events = awaitTask(
            [](ToolInstallSession s) -> QCoro::Task<QList<ToolInstallProgress>> {
                QList<ToolInstallProgress> seen;
                while (auto event = co_await s.progress().next()) {
                    seen.append(*event);
                    if (seen.size() == 1) {
                        s.requestCancel();
                        s.requestCancel();
                    }
                }
                co_return seen;
            }(session),
            std::chrono::seconds(60));
        const QStringList messages = messagesOf(events);
        QCOMPARE(messages.count("Konfiguration abgebrochen."), 1);
        QVERIFY(!messages.contains("Git-Konfiguration abgeschlossen."));
        QVERIFY(messages.indexOf("Entferne alte globale Plattform-Git-Einstellungen…") >
                messages.indexOf("Konfiguration abgebrochen."));
        QCOMPARE(events.last().state, DeveloperToolInstallState::running);
    }

    void gitEntryOfTheCatalogue_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("withExpected");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QString>("expectedEmail");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("attention");
        // clang-format off
        QTest::newRow("not configured") << ""
                                        << "" << true << "Dana"
                                        << "d@x.de"
                                        << "Name und E-Mail fehlen" << true;
        QTest::newRow("no expectation") << "Dana"
                                        << "d@x.de" << false << ""
                                        << ""
                                        << "Dana <d@x.de>" << false;
        QTest::newRow("expectation blank") << "Dana"
                                           << "d@x.de" << true << "Dana"
                                           << ""
                                           << "Dana <d@x.de>" << false;
        QTest::newRow("same, e-mail case") << "Dana"
                                           << "D@X.de" << true << "Dana "
                                           << "d@x.DE"
                                           << "Dana <D@X.de>" << false;
        QTest::newRow("other name") << "Dana"
                                    << "d@x.de" << true << "dana"
                                    << "d@x.de"
                                    << "Dana <d@x.de>" << true;
        QTest::newRow("other e-mail") << "Dana"
                                      << "d@x.de" << true << "Dana"
                                      << "e@x.de"
                                      << "Dana <d@x.de>" << true;
        // clang-format on
    }

    void gitEntryOfTheCatalogue() {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(bool, withExpected);
        QFETCH(QString, expectedName);
        QFETCH(QString, expectedEmail);
        QFETCH(QString, label);
        QFETCH(bool, attention);
        GitFixture f;
        auto& service = f.make();
        if (!name.isEmpty()) {
            service.paths().ensureDirectory();
            f.git({"config", "--file", f.configFile(), "user.name", name});
            f.git({"config", "--file", f.configFile(), "user.email", email});
        }
        std::optional<GitIdentity> expected;
        if (withExpected)
            expected = GitIdentity{expectedName, expectedEmail};
        const DeveloperToolStatus status = awaitTask(service.inspectGitTool(expected));
        QCOMPARE(status.versionLabel, label);
        QCOMPARE(status.needsAttention, attention);
        QCOMPARE(status.installLabel, QString("Konfigurieren"));
        QVERIFY(status.installed && status.required && status.executablePath);
        QCOMPARE(status.infoText, std::optional<QString>(
                                      "Über „Konfigurieren“ kannst du Name und E-Mail für Commits setzen."));
        // Reading the identity never creates the platform folder.
        QCOMPARE(QFileInfo::exists(f.home.home() + "/.config/wendmark"), !name.isEmpty());
    }

    void gitEntryWithoutGit() {
        GitFixture f;
        f.gitInstalled = false;
        const DeveloperToolStatus status = awaitTask(f.make().inspectGitTool(std::nullopt));
        QCOMPARE(status.versionLabel, QString("Nicht installiert"));
        QCOMPARE(status.installLabel, QString("Git installieren"));
        QVERIFY(!status.installed && !status.needsAttention && !status.executablePath);
        QCOMPARE(status.infoText,
                 std::optional<QString>(
                     "Git muss installiert sein, bevor Projekte geklont oder konfiguriert werden können."));
    }

    void autoConfigureRunsOnlyWhenGitNeedsIt() {
        GitFixture f;
        f.answerConfig();
        f.answerToken(tokenAnswer());
        auto& service = f.make();
        awaitTask(service.storeGitAccessTokenLocally(kToken));
        const QList<DeveloperToolStatus> tools{gitStatus(true, false), gitStatus(true, false)};
        // Installed, no attention, token present: nothing starts.
        QCOMPARE(awaitTask(service.autoConfigureGitIfNeeded("d@x.de", "d@x.de", "Dana", tools)), tools);
        QCOMPARE(f.backend.count("POST", "/my/gitlab-tokens/ensure-native-app"), 0);
        // Attention: the set-up runs and every git entry is replaced by a fresh check.
        QList<DeveloperToolStatus> attention{gitStatus(true, true), gitStatus(true, true)};
        attention.insert(1, DeveloperToolStatus{});
        const auto updated =
            awaitTask(service.autoConfigureGitIfNeeded(" d@x.de ", "d@x.de", " Dana ", attention));
        QCOMPARE(updated.size(), 3);
        QCOMPARE(updated[0].versionLabel, QString("Dana <d@x.de>"));
        QCOMPARE(updated[2], updated[0]);
        QCOMPARE(updated[1], DeveloperToolStatus{});
        // A missing name starts nothing.
        QCOMPARE(awaitTask(service.autoConfigureGitIfNeeded("d@x.de", "", " ", attention)), attention);
        // Only the list with the fresh entry was kept.
        QCOMPARE(f.statusStore.lists, QList<QList<DeveloperToolStatus>>{updated});
    }

    void legacyCredentialsFileMovesIntoTheStoreOnce() {
        GitFixture f;
        f.answerConfig();
        auto& service = f.make();
        f.home.writeFile(".config/wendmark/workspace-git-credentials",
                         "https://oauth2:@gitlab.wendmark.test\n"
                         "https://oauth2:first%2Ftoken@gitlab.wendmark.test\n"
                         "https://oauth2:second@gitlab.wendmark.test\n");
        QCOMPARE(awaitTask(service.loadLocalGitAccessToken()), std::optional<QString>("first/token"));
        QVERIFY(!QFileInfo::exists(f.home.home() + "/.config/wendmark/workspace-git-credentials"));
        QCOMPARE(f.storedCredential("https-gitlab.wendmark.test"),
                 QString("username=oauth2\npassword=first/token\n"));
        QCOMPARE(awaitTask(service.loadLocalGitAccessToken()), std::optional<QString>("first/token"));
    }

    void legacyFileStaysWhileGitIsMissing() {
        GitFixture f;
        f.answerConfig();
        f.gitInstalled = false;
        auto& service = f.make();
        f.home.writeFile(".config/wendmark/workspace-git-credentials",
                         "https://oauth2:abc@gitlab.wendmark.test\n");
        QCOMPARE(awaitTask(service.loadLocalGitAccessToken()), std::optional<QString>("abc"));
        QVERIFY(QFileInfo::exists(f.home.home() + "/.config/wendmark/workspace-git-credentials"));
    }

    void aTokenWithALineBreakNeverReachesGit() {
        GitFixture f;
        f.answerConfig();
        auto& service = f.make();
        QVERIFY_THROWS_EXCEPTION(GitProcessError,
                                 awaitTask(service.storeGitAccessTokenLocally("abc\nhost=evil.example")));
        for (const auto& call : f.programs.calls("git"))
            QVERIFY(!call.arguments.contains("approve"));
        QVERIFY(f.programs.calls("credential-helper").isEmpty());
    }

    void aHelperThatKeepsNothingFailsTheStore() {
        GitFixture f;
        f.answerConfig();
        f.helperPath = f.programs.add("forgetful-helper", "cat >/dev/null; exit 0");
        auto& service = f.make();
        try {
            awaitTask(service.storeGitAccessTokenLocally(kToken));
            QFAIL("storing should fail");
        } catch (const GitProcessError& error) {
            QCOMPARE(error.message(),
                     QString("GitLab Zugangsdaten konnten nicht in Git gespeichert werden."));
        }
    }

    void resolveForOperationsPrefersTheStoredToken() {
        GitFixture f;
        f.answerConfig();
        f.answerToken(tokenAnswer());
        auto& service = f.make();
        QCOMPARE(awaitTask(service.resolveGitAccessTokenForOperations()), std::optional<QString>(kToken));
        QCOMPARE(f.backend.count("POST", "/my/gitlab-tokens/ensure-native-app"), 1);
        QCOMPARE(awaitTask(service.resolveGitAccessTokenForOperations()), std::optional<QString>(kToken));
        QCOMPARE(f.backend.count("POST", "/my/gitlab-tokens/ensure-native-app"), 1);
    }

    // A global identity cannot be told apart from the developer's own, even when it is the
    // set-up identity: it stays. Helpers go only when they are exactly the app's.
    void legacyCleanUpTakesOnlyWhatTheAppWrote_data() {
        QTest::addColumn<bool>("macOs");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QStringList>("helpers"); // %HELPER%: the platform helper on Linux
        QTest::addColumn<QStringList>("helpersLeft");
        // clang-format off
        QTest::newRow("the developer's own") << false << "Dana Private"
                                             << "dana@home.example" << QStringList{"cache --timeout=3600"}
                                             << QStringList{"cache --timeout=3600"};
        QTest::newRow("own e-mail beside the platform name")
            << false << "Dana Demo"
            << "dana@home.example" << QStringList{} << QStringList{};
        QTest::newRow("the set-up identity and the app's helpers")
            << false << "Dana Demo"
            << "dana@example.com"
            << QStringList{"%HELPER%", "store --file ~/.config/corvana/workspace-git-credentials", "cache"}
            << QStringList{"cache"};
        QTest::newRow("the set-up identity with other letter case")
            << false << "dana demo"
            << "Dana@Example.com" << QStringList{} << QStringList{};
        QTest::newRow("helpers that only resemble the app's")
            << false << "Dana Demo"
            << "dana@example.com"
            << QStringList{"%HELPER% ", "store --file ~/.config/corvana/workspace-git-credentials.mine",
                           "store --file=$HOME/.config/wendmark/workspace-git-credentials"}
            << QStringList{"%HELPER% ", "store --file ~/.config/corvana/workspace-git-credentials.mine"};
        QTest::newRow("macOS keychain helper")
            << true << "Dana Demo"
            << "dana@example.com" << QStringList{"osxkeychain"} << QStringList{"osxkeychain"};
        // clang-format on
    }
    void legacyCleanUpTakesOnlyWhatTheAppWrote() {
        QFETCH(bool, macOs);
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QStringList, helpers);
        QFETCH(QStringList, helpersLeft);
        GitFixture f;
        f.platform = macOs ? HostPlatform::macos : HostPlatform::linux;
        f.answerConfig();
        f.answerToken(tokenAnswer(QString()));
        f.git({"config", "--global", "user.name", name});
        f.git({"config", "--global", "user.email", email});
        for (const QString& helper : helpers)
            f.git({"config", "--global", "--add", "credential.helper",
                   QString(helper).replace("%HELPER%", f.helperPath)});
        // An old version also left the GitLab user name outside the block.
        const QString usernameKey = "credential." + kOrigin + ".username";
        f.git({"config", "--global", usernameKey, "oauth2"});

        const auto events = readAll(
            f.make().configureGitIdentitySession("dana@example.com", "dana@example.com", "Dana Demo"));
        QCOMPARE(events.last().message, QString("Git-Konfiguration abgeschlossen."));

        QCOMPARE(f.git({"config", "--global", "user.name"}), name);
        QCOMPARE(f.git({"config", "--global", "user.email"}), email);
        const QString left = f.git({"config", "-z", "--global", "--get-all", "credential.helper"});
        QStringList leftValues = left.split(QChar(0));
        leftValues.removeAll(QString());
        QCOMPARE(leftValues, helpersLeft.replaceInStrings("%HELPER%", f.helperPath));
        // One user name is left, the block's own, and the block is whole.
        QCOMPARE(f.git({"config", "--global", "--get-all", usernameKey}), QString("oauth2"));
        QVERIFY(
            f.readHome(".gitconfig").contains("\tusername = oauth2\n# END corvana workspace git scope\n"));

        // A commit outside the workspace still has its author.
        const QString outside = f.home.home() + "/elsewhere";
        f.makeRepository(outside, QString());
        QProcess commit;
        commit.setProcessEnvironment(f.environment);
        commit.start("/usr/bin/git", {"-C", outside, "-c", "user.useConfigOnly=true", "commit", "-q",
                                      "--allow-empty", "-m", "mine"});
        QVERIFY(commit.waitForFinished(scaledMs(15000)));
        QCOMPARE(commit.exitCode(), 0);
    }

    // Where the platform folder cannot be written (a read-only HOME), the session says so in its
    // own words rather than with git's lock error.
    void anUnwritableConfigFolderFailsWithItsOwnMessage_data() {
        QTest::addColumn<bool>("fileInTheWay");
        // clang-format off
        QTest::newRow("folder cannot be made") << true;
        QTest::newRow("read-only folder") << false;
        // clang-format on
    }
    void anUnwritableConfigFolderFailsWithItsOwnMessage() {
        QFETCH(bool, fileInTheWay);
        GitFixture f;
        f.answerConfig();
        f.answerToken(tokenAnswer());
        const QString folder = f.home.home() + "/.config/wendmark";
        if (fileInTheWay) {
            f.home.writeFile(".config/wendmark", "");
        } else {
            if (::geteuid() == 0)
                QSKIP("root writes into a read-only folder");
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        const auto events = readAll(
            f.make().configureGitIdentitySession("dana@example.com", "dana@example.com", "Dana Demo"));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(events.last().state, DeveloperToolInstallState::failure);
        QCOMPARE(events.last().message, "Die Git-Konfiguration kann nicht gespeichert werden: " + folder +
                                            " ist nicht beschreibbar.");
    }

    void originWithAPortKeepsItForGit() {
        GitFixture f;
        f.answerConfig("https://gitlab.wendmark.test:8443", "https://gitlab.wendmark.test:8443/api/v4");
        auto& service = f.make();
        awaitTask(service.storeGitAccessTokenLocally(kToken));
        // git describes the server as host:port; so must the stored credential.
        QCOMPARE(f.storedCredential("https-gitlab.wendmark.test_8443"),
                 "username=oauth2\npassword=" + kToken + "\n");
    }
};

QTEST_GUILESS_MAIN(GitSetupTest)
#include "support/test_time.h"
#include "test_git_setup.moc"
