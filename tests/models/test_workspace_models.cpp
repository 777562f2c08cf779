#include "models/workspace_models.h"
#include "utils/compile_time_env.h"
#include "utils/gitlab_urls.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <QtTest>

#include <ctime>

namespace {
// Fixed hosts, whatever the build was configured with.
CompileTimeEnv::Override hosts() {
    return CompileTimeEnv::Override(
        {{"PRODUCT_GITLAB_HOST", "gitlab.product.test"}, {"LEGACY_GITLAB_HOSTS", "gitlab.legacy.test"}});
}

DeveloperToolStatus sampleStatus() {
    DeveloperToolStatus status;
    status.name = "Docker Desktop";
    status.executable = "docker";
    status.category = DeveloperToolCategory::aiTerminal;
    status.installLabel = "Docker Desktop installieren";
    status.versionLabel = "Nicht installiert";
    status.installHint = "Startet lokale Container und Projekt-Services";
    return status;
}

WorkspaceRepository repo(const QString& path, const QString& branch, bool git = true) {
    WorkspaceRepository r;
    r.name = path.section('/', -1);
    r.path = path;
    r.relativePath = r.name;
    r.exists = true;
    r.isGitRepository = git;
    r.branch = branch;
    return r;
}
} // namespace

class WorkspaceModelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parsesRemotes_data() {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("path");
        // clang-format off
        QTest::newRow("short form") << "git@host:group/repo.git" << "host" << "group/repo";
        QTest::newRow("short form, nothing after colon") << "git@host:" << "" << "";
        QTest::newRow("https with user info and case") << "https://user:pw@GitLab.Example.COM/group/repo.git/"
                                                       << "gitlab.example.com"
                                                       << "group/repo";
        QTest::newRow("ssh with port") << "ssh://git@host.test:2222/group/sub/repo.git"
                                       << "host.test"
                                       << "group/sub/repo";
        QTest::newRow("local path") << "/srv/repo.git" << "" << "";
        QTest::newRow("blank") << "   " << "" << "";
        QTest::newRow("upper-case suffix kept") << "https://h.test/a/b.GIT" << "h.test" << "a/b.GIT";
        // clang-format on
    }
    void parsesRemotes() {
        QFETCH(QString, remote);
        QFETCH(QString, host);
        QFETCH(QString, path);
        const auto parsed = parseGitRemote(remote);
        if (host.isEmpty()) {
            QVERIFY(!parsed);
        } else {
            QVERIFY(parsed);
            QCOMPARE(parsed->host, host);
            QCOMPARE(parsed->path, path);
        }
    }

    void stripsGitPaths() {
        QCOMPARE(stripGitPath("/a/b.git/"), QString("a/b"));
        QCOMPARE(stripGitPath("a/.git"), QString("a/"));
        QCOMPARE(stripGitPath("a/b.GIT"), QString("a/b.GIT"));
    }

    void migratesRemotes_data() {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("expected"); // empty: nothing to rewrite
        // clang-format off
        QTest::newRow("already canonical") << "https://gitlab.product.test/g/r.git" << "";
        QTest::newRow("short form on product host") << "git@gitlab.product.test:g/r.git"
                                                    << "https://gitlab.product.test/g/r.git";
        QTest::newRow("without .git") << "https://gitlab.product.test/g/r"
                                      << "https://gitlab.product.test/g/r.git";
        QTest::newRow("legacy host with user info") << "https://oauth2:secret@gitlab.legacy.test/g/r.git"
                                                    << "https://gitlab.product.test/g/r.git";
        QTest::newRow("legacy host upper case") << "https://GITLAB.LEGACY.TEST/g/r"
                                                << "https://gitlab.product.test/g/r.git";
        QTest::newRow("other host") << "https://github.com/g/r.git" << "";
        QTest::newRow("unparsable") << "not a remote" << "";
        // clang-format on
    }
    void migratesRemotes() {
        QFETCH(QString, remote);
        QFETCH(QString, expected);
        const auto guard = hosts();
        QCOMPARE(migratedGitlabRemoteUrl(remote).value_or(QString()), expected);
    }

    void buildsGitlabPages() {
        const auto guard = hosts();
        QCOMPARE(canonicalizeGitlabWebOrigin(" https://gitlab.legacy.test/ "),
                 QString("https://gitlab.product.test"));
        QCOMPARE(canonicalizeGitlabWebOrigin("   "), QString());
        QCOMPARE(canonicalizeGitlabWebOrigin(" no url here "), QString("no url here"));
        QCOMPARE(gitlabBrowserUrlFromRemote(QString("git@gitlab.legacy.test:g/r.git")),
                 std::optional<QString>("https://gitlab.product.test/g/r"));

        WorkspaceProject project;
        project.id = " p1 ";
        project.gitlabGroupPath = "org/group";
        QCOMPARE(project.corvanaDashboardUrl("https://app.test//"),
                 std::optional<QString>("https://app.test/projects/p1"));
        QCOMPARE(project.corvanaDashboardUrl(" "), std::nullopt);
        QCOMPARE(WorkspaceProjectGitlabUrls::gitlabOrganizationDashboardUrl(project,
                                                                            "https://gitlab.legacy.test/"),
                 std::optional<QString>("https://gitlab.product.test/org/group"));
        auto repository = repo("/w/p/app", "main");
        QCOMPARE(WorkspaceProjectGitlabUrls::gitlabRepositoryBrowserUrl(
                     project, "https://gitlab.product.test", repository),
                 std::optional<QString>("https://gitlab.product.test/org/group/app"));
        repository.browserUrl = "https://stored.test/x";
        WorkspaceProject bare;
        QCOMPARE(WorkspaceProjectGitlabUrls::gitlabRepositoryBrowserUrl(bare, "", repository),
                 std::optional<QString>("https://stored.test/x"));
    }

    void toolStatusJson() {
        const DeveloperToolStatus status = sampleStatus();
        const QJsonObject json = status.toJson();
        QCOMPARE(json.size(), 10);
        QCOMPARE(json.value("category").toString(), QString("aiTerminal"));
        QVERIFY(!json.contains("executablePath") && !json.contains("infoText") && !json.contains("metadata"));
        QCOMPARE(DeveloperToolStatus::fromJson(json), status);

        DeveloperToolStatus full = status;
        full.executablePath = "/usr/local/bin/docker";
        full.infoText = "Info";
        full.metadata = {{"cv_update", "true"}};
        const auto roundTrip = DeveloperToolStatus::fromJson(
            QJsonDocument::fromJson(QJsonDocument(full.toJson()).toJson()).object());
        QCOMPARE(roundTrip, full);
        QVERIFY(roundTrip.hasUpdateAvailable());
    }

    void toolStatusFromJsonDefaultsAndErrors() {
        const auto empty = DeveloperToolStatus::fromJson({});
        QCOMPARE(empty.name, QString());
        QCOMPARE(empty.category, DeveloperToolCategory::system);
        QVERIFY(!empty.installed && !empty.required && !empty.needsAttention && empty.installEnabled);
        QVERIFY(!empty.executablePath && !empty.infoText && empty.metadata.isEmpty());

        QCOMPARE(DeveloperToolStatus::fromJson({{"category", "Mobile"}}).category,
                 DeveloperToolCategory::system);
        QCOMPARE(DeveloperToolStatus::fromJson({{"category", "mobile"}}).category,
                 DeveloperToolCategory::mobile);
        const auto flagged = DeveloperToolStatus::fromJson({{"metadata", QJsonObject{{"cv_update", true}}}});
        QCOMPARE(flagged.metadata.value("cv_update"), QString("true"));
        QVERIFY(flagged.hasUpdateAvailable());
        QVERIFY(DeveloperToolStatus::fromJson({{"metadata", QJsonObject{{"platformUnavailable", "true"}}}})
                    .platformUnavailable());
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, DeveloperToolStatus::fromJson({{"installed", "yes"}}));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, DeveloperToolStatus::fromJson({{"name", 3}}));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, DeveloperToolStatus::fromJson({{"infoText", QJsonArray{}}}));
        QCOMPARE(textForm(DeveloperToolCategory::versionManager),
                 QString("DeveloperToolCategory.versionManager"));
    }

    void clonePlan() {
        const auto json = QJsonDocument::fromJson(R"({
            "organizationId": "o", "gitlabGroupPath": " org/proj ",
            "repositories": [3, {"name": " app ", "gitlabPath": " "}, {"name": "  "},
                             {"name": "api", "gitlabPath": "other/api", "techStack": null}]
        })")
                              .object();
        const auto plan = ProjectCloneRepositoriesPayload::fromJson(json);
        QCOMPARE(plan.gitlabGroupPath, QString("org/proj"));
        QCOMPARE(plan.repositories.size(), 2);
        QCOMPARE(plan.repositories[0].name, QString("app"));
        QCOMPARE(plan.repositories[0].gitlabRepositoryPath(plan.gitlabGroupPath), QString("org/proj/app"));
        QCOMPARE(plan.repositories[1].gitlabRepositoryPath(plan.gitlabGroupPath), QString("other/api"));
        QCOMPARE(plan.repositories[0].gitlabRepositoryPath("  "), QString("app"));
        QCOMPARE(plan.repositories[1].techStack, std::nullopt);
        QVERIFY(ProjectCloneRepositoriesPayload::fromJson({{"repositories", "x"}}).repositories.isEmpty());
        QVERIFY_THROWS_EXCEPTION(JsonTypeError,
                                 ProjectCloneRepositoriesPayload::fromJson({{"projectId", 7}}));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError,
                                 ProjectCloneRepositoriesPayload::fromJson(
                                     {{"repositories", QJsonArray{QJsonObject{{"name", 1}}}}}));
    }

    void healthAndCloneRights() {
        QCOMPARE(workspaceHealthFromCheckout({}), WorkspaceHealth::needsBootstrap);
        QCOMPARE(workspaceHealthFromCheckout({repo("/a", "x"), repo("/b", "y"), repo("/c", "z", false)}),
                 WorkspaceHealth::needsBootstrap);
        QCOMPARE(workspaceHealthFromCheckout({repo("/a", "x"), repo("/b", "y")}), WorkspaceHealth::ready);

        struct Backend {
            QString id;
            std::optional<QString> accessLevel;
        };
        WorkspaceProject project;
        project.id = "p";
        project.accessLevel = "maintainer";
        QVERIFY(canCloneWorkspaceProject(project, QList<Backend>{{"p", QString("")}}));
        QVERIFY(!canCloneWorkspaceProject(project, QList<Backend>{{"p", std::nullopt}}));
        QVERIFY(canCloneWorkspaceProject(project, QList<Backend>{{"q", std::nullopt}}));
    }

    void componentsOfABackendProject() {
        struct Meta {
            QString type, name, repositoryName, techStack;
        };
        struct Project {
            QList<Meta> repositories;
        };
        const Project project{{{" app ", "App", " mobile ", " flutter "},
                               {"backend", " api ", "", " "},
                               {"package", "  ", "", "dart"}}};
        const auto components = componentsFromUserProject(project);
        QCOMPARE(components.size(), 2);
        QCOMPARE(components[0], (ProjectComponentDescriptor{"mobile", "app", QString("flutter")}));
        QCOMPARE(components[1], (ProjectComponentDescriptor{"api", "backend", std::nullopt}));
    }

    void recencyGroups_data() {
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<int>("group");
        // clang-format off
        QTest::newRow("today") << 0 << int(ProjectRecencyGroup::today);
        QTest::newRow("tomorrow") << -1 << int(ProjectRecencyGroup::today);
        QTest::newRow("yesterday") << 1 << int(ProjectRecencyGroup::last7Days);
        QTest::newRow("7 days") << 7 << int(ProjectRecencyGroup::last7Days);
        QTest::newRow("8 days") << 8 << int(ProjectRecencyGroup::last30Days);
        QTest::newRow("30 days") << 30 << int(ProjectRecencyGroup::last30Days);
        QTest::newRow("31 days") << 31 << int(ProjectRecencyGroup::older);
        // clang-format on
    }
    void recencyGroups() {
        QFETCH(int, daysAgo);
        QFETCH(int, group);
        const QDateTime now(QDate(2026, 6, 15), QTime(0, 10));
        const QDateTime opened(QDate(2026, 6, 15).addDays(-daysAgo), QTime(23, 50));
        QCOMPARE(int(projectRecencyGroup(opened, now)), group);
        QCOMPARE(projectRecencyGroup(std::nullopt, now), ProjectRecencyGroup::notOpened);
    }

    void recencyAcrossDaylightSavingNight() {
        // In Berlin the night to 30 March 2026 is 23 hours long: a project opened on the 29th
        // is "yesterday" on the 30th, not "today".
        const QByteArray previous = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
        const QDateTime opened(QDate(2026, 3, 29), QTime(10, 0));
        const QDateTime now(QDate(2026, 3, 30), QTime(9, 0));
        QCOMPARE(
            QDateTime(QDate(2026, 3, 29), QTime(0, 0)).msecsTo(QDateTime(QDate(2026, 3, 30), QTime(0, 0))),
            qint64(23) * 3600 * 1000);
        QCOMPARE(projectRecencyGroup(opened, now), ProjectRecencyGroup::last7Days);
        QCOMPARE(projectRecencyGroup(QDateTime(QDate(2026, 3, 30), QTime(0, 30)), now),
                 ProjectRecencyGroup::today);
        QCOMPARE(projectRecencyGroup(QDateTime(QDate(2026, 2, 27), QTime(12, 0)), now),
                 ProjectRecencyGroup::older);
        if (previous.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", previous);
        tzset();
    }

    void cloneLines() {
        QCOMPARE(cloneProgressStatusFromLine("Übersprungen: g/a fehlgeschlagen"),
                 InstallProgressStepStatus::skipped);
        QCOMPARE(cloneProgressStatusFromLine("Klonen fehlgeschlagen: g/a"),
                 InstallProgressStepStatus::failed);
        QCOMPARE(cloneProgressStatusFromLine("Abgeschlossen: g/a"), InstallProgressStepStatus::done);
        QCOMPARE(cloneProgressStatusFromLine("Klonen: g/a"), InstallProgressStepStatus::running);
        QCOMPARE(cloneProgressStatusFromLine("klonen: g/a"), std::nullopt);
        QVERIFY(isProjectCloneFailureLogLine("  Aktualisieren fehlgeschlagen: x"));
        QVERIFY(!isProjectCloneFailureLogLine("Klonen: x"));
        const auto event =
            parseProjectCloneProgressLine(" Klonen: group/app-web ", {"group/app", "group/app-web", ""});
        QCOMPARE(event, (ProjectCloneProgressEvent{"group/app-web", InstallProgressStepStatus::running}));
        QCOMPARE(parseProjectCloneProgressLine("Klonen: other", {"group/app"}), std::nullopt);
        QCOMPARE(parseProjectCloneProgressLine("irgendwas group/app", {"group/app"}), std::nullopt);
    }

    void preservesGitMetadata() {
        auto older = repo("/w/p/app", "feature");
        older.hasLocalChanges = true;
        older.browserUrl = "https://g/app";
        WorkspaceProject oldProject;
        oldProject.id = "p";
        oldProject.repositories = {older, repo("/w/p/gone", "main")};
        WorkspaceProject gone;
        gone.id = "gone";
        const DeveloperWorkspaceSnapshot oldSnapshot{"/w", {}, {oldProject, gone}};

        WorkspaceProject fresh = oldProject;
        auto unread = repo("/w/p/app", WorkspaceRepository::kUnknownBranch);
        unread.relativePath.clear();
        fresh.repositories = {unread, repo("/w/p/new", WorkspaceRepository::kUnknownBranch)};
        fresh.health = WorkspaceHealth::needsBootstrap;
        const DeveloperWorkspaceSnapshot snapshot{"/w", {sampleStatus()}, {fresh}};

        const auto merged = snapshot.preservingGitMetadataFrom(oldSnapshot);
        QCOMPARE(merged.projects.size(), 1);
        QCOMPARE(merged.projects[0].health, WorkspaceHealth::needsBootstrap);
        QCOMPARE(merged.projects[0].repositories.size(), 2);
        const auto& app = merged.projects[0].repositories[0];
        QCOMPARE(app.branch, QString("feature"));
        QVERIFY(app.hasLocalChanges);
        QCOMPARE(app.browserUrl, std::optional<QString>("https://g/app"));
        QCOMPARE(app.relativePath, QString("app"));
        QCOMPARE(merged.projects[0].repositories[1].branch, WorkspaceRepository::kUnknownBranch);
        QCOMPARE(snapshot.preservingGitMetadataFrom(std::nullopt), snapshot);
        QCOMPARE(merged.toolByExecutable("docker")->name, QString("Docker Desktop"));
        QCOMPARE(merged.toolByExecutable("git"), std::nullopt);

        // A repository that git already answered for keeps its own values.
        auto read = repo("/w/p/app", "main");
        QCOMPARE(read.preservingGitMetadataFrom(older), read);
    }

    void slugsThatNameOneFolder_data() {
        QTest::addColumn<QString>("slug");
        QTest::addColumn<bool>("plain");
        // clang-format off
        QTest::newRow("plain") << "my-project_1" << true;
        QTest::newRow("umlaut and space") << "Über Projekt" << true;
        QTest::newRow("dot-dot") << ".." << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("control") << QString("a\nb") << false;
        QTest::newRow("empty") << "" << false;
        // clang-format on
    }
    void slugsThatNameOneFolder() {
        QFETCH(QString, slug);
        QFETCH(bool, plain);
        QCOMPARE(isPlainPathSegment(slug), plain);
    }
};

QTEST_GUILESS_MAIN(WorkspaceModelsTest)
#include "test_workspace_models.moc"
