/*
 * Wires the workspace services together over a temporary home and offers helpers for test data and
 * git checkouts. WorkspaceFixture passes itself to the root settings and the builder, so its
 * public fields decide the runtime mode and the checked tools. Git requests go from the builder
 * through the metadata reader and the scripted commands to ProcessRunner, which starts git. Root
 * settings, tool cache and last-opened store share one in-memory preferences object.
 */
#pragma once

#include "models/auth_models.h"
#include "services/desktop/workspace_runtime.h"
#include "services/tools/tool_list_checks.h"
#include "services/tools/tool_status_cache.h"
#include "services/workspace/git_metadata_reader.h"
#include "services/workspace/project_last_opened_store.h"
#include "services/workspace/workspace_root_settings.h"
#include "services/workspace/workspace_snapshot_builder.h"
#include "support/in_memory_preferences.h"
#include "support/manual_clock.h"
#include "support/scripted_tool_commands.h"
#include "support/temp_home.h"
#include "support/test_time.h"
#include "system/process_runner.h"
#include "utils/gitlab_urls.h"
#include "utils/mac_os_icloud_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

// Runs the real git of the machine, as the service's command runner does: trimmed output on
// exit 0, none otherwise; no batch runs.
inline ScriptedToolCommands realGitCommands(const ProcessRunner& runner) {
    // Holds the runner by reference, so the runner must outlive the returned object. The arguments
    // come by value and thus stay valid across the co_await.
    return ScriptedToolCommands([&runner](QStringList arguments) -> QCoro::Task<std::optional<QString>> {
        ProcessRequest request;
        request.program = QStringLiteral("git");
        request.arguments = arguments;
        const ProcessResult result = co_await runner.run(request);
        if (!result.ok())
            co_return std::nullopt;
        QString text = result.outputText();
        text.remove(QLatin1Char('\r'));
        // Removes the newline git puts at the end, so "main\n" compares equal to "main".
        co_return text.trimmed();
    });
}

inline void runGit(const QString& folder, const QStringList& arguments) {
    QProcess git;
    git.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GIT_CONFIG_NOSYSTEM", "1");
    // HOME is the checkout itself, which has no .gitconfig, so the machine user's own git settings
    // do not change the outcome.
    env.insert("HOME", folder);
    git.setProcessEnvironment(env);
    git.start("git", arguments);
    // Also false if git cannot be started, so a machine without git fails here.
    QVERIFY(git.waitForFinished(scaledMs(15000)));
    QVERIFY2(git.exitCode() == 0, git.readAllStandardError().constData());
}

// A real checkout with one commit on `branch`, an origin remote and, when asked, a changed file.
inline void makeGitRepository(const QString& folder, const QString& branch, const QString& origin,
                              bool dirty) {
    QDir().mkpath(folder);
    runGit(folder, {"init", "-q", "-b", branch});
    // The identity is given on the command line because HOME holds none, and git refuses to commit
    // without one. --allow-empty is needed since no file has been added.
    runGit(folder, {"-c", "user.name=T", "-c", "user.email=t@example.com", "commit", "-q", "--allow-empty",
                    "-m", "init"});
    if (!origin.isEmpty())
        runGit(folder, {"remote", "add", "origin", origin});
    if (dirty) {
        // Never added to git, so "dirty" here means an untracked file.
        QFile file(folder + "/new.txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
}

// The padding around description, type and repository name gives the trimming something to do.
// With the default date, several projects tie on creation time and sort by name.
inline UserProject userProject(const QString& id, const QString& name, const QString& slug,
                               const QDateTime& createdAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0))) {
    UserProject project;
    project.id = id;
    project.name = name;
    project.slug = slug;
    project.description = "  about " + name + "  ";
    project.gitlabGroupPath = "org/" + slug;
    project.accessLevel = QStringLiteral("developer");
    project.createdAt = createdAt;
    UserProjectRepositoryMeta meta;
    meta.type = " app ";
    meta.name = "fallback";
    meta.repositoryName = " " + slug + "-app ";
    meta.techStack = "flutter";
    project.repositories = {meta};
    return project;
}

inline UserOrganization organization(const QString& slug) {
    UserOrganization org;
    org.id = "o1";
    org.name = "Org";
    org.slug = slug;
    return org;
}

// Equal arguments give equal statuses, so tests can compare whole tool lists.
inline DeveloperToolStatus toolStatus(const QString& executable, bool installed = true) {
    DeveloperToolStatus status;
    status.name = executable;
    status.executable = executable;
    status.installed = installed;
    status.versionLabel = installed ? "Installiert" : "Nicht gefunden";
    return status;
}

// The workspace's collaborators wired together over a temporary HOME, with real git. The
// fixture answers for the runtime mode (`workspaceRuntime`) and for the workspace service's
// tool checks: the full check counts and answers `checkedTools`, the gates drop hidden tools.
struct WorkspaceFixture final : ToolListChecks, WorkspaceRuntime, ICloudSyncTest {
    // Members are built in this order and destroyed in reverse, so each must stay below those it
    // uses: runner after home, root and cache after prefs, git after gitCommands.
    TempHome home;
    InMemoryPreferences prefs;
    ManualClock clock;
    ProcessRunner runner{home.environment()};
    bool workspaceRuntime = false;
    int fullChecks = 0;
    QList<DeveloperToolStatus> checkedTools{toolStatus("git"), toolStatus("cursor")};
    // The fixture hands itself over while still under construction; the flag, the counter and the
    // tool list stand above so that they already have their values.
    WorkspaceRootSettings root{prefs, home.home(), *this, this};
    ToolStatusCache cache{prefs, clock, "linux", [] { return QStringLiteral("1.2.0"); }};
    ProjectLastOpenedStore lastOpened{prefs, clock};
    ScriptedToolCommands gitCommands = realGitCommands(runner);
    GitMetadataReader git{gitCommands, gitlabBrowserUrlFromRemote, checkoutFiles()};
    WorkspaceSnapshotBuilder builder{root, cache, lastOpened, git, *this};

    // What the real git of `runner` reads: the temporary HOME, no system-wide settings.
    GitCheckoutFiles checkoutFiles() const {
        // Runs while `git` is being initialised, so it may use only members declared above that
        // one, such as home and runner.
        return GitCheckoutFiles(runner.baseEnvironment(), home.root() + "/etc/gitconfig");
    }

    QCoro::Task<QList<DeveloperToolStatus>> inspectTools(std::optional<GitIdentity>) override {
        // Lets a test tell a full check from stored or reused tools, which leave the counter as it
        // is.
        ++fullChecks;
        QList<DeveloperToolStatus> copy = checkedTools;
        co_return copy;
    }
    QCoro::Task<QList<DeveloperToolStatus>> prepareToolList(QList<DeveloperToolStatus> tools) override {
        tools.removeIf([](const DeveloperToolStatus& t) { return t.executable == "hidden"; });
        co_return tools;
    }
    // Reads the flag on each call, so a test can switch modes between two loads.
    QCoro::Task<bool> isWorkspaceRuntime() override { co_return workspaceRuntime; }
    QCoro::Task<bool> isICloudSyncedPath(QString) const override { co_return false; }

    QString projectFolder(const QString& org, const QString& slug) const {
        // Follows the current root and includes the organization, which fits local mode only;
        // inside a workspace, projects lie directly under the root.
        return root.workspaceRoot() + "/" + org + "/" + slug;
    }
};
