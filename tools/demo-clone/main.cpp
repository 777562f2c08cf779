// Signs in to the demo platform as its demo user (the demo's provider approves at once, so a
// browser that only follows redirects is enough), sets git up for its GitLab and clones one of
// its projects with DeveloperWorkspaceService, printing every event with the rows. Meant to run
// with a throw-away HOME and keyring (scripts/run --demo-clone sees to both).
//
//     demo-clone <project slug> <credential helper>

#include "generated/localizations/app_localizations.h"
#include "services/session/auth_session_service.h"
#include "services/workspace/developer_workspace_service.h"
#include "services/workspace/workspace_session_links.h"
#include "system/clock.h"
#include "system/credential_store.h"
#include "system/host_info.h"
#include "system/http_client.h"
#include "system/preferences.h"
#include "system/process_runner.h"
#include "system/url_opener.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <cstdio>

namespace {
// Loads the sign-in page and follows its redirects back into the app, as a browser would.
class RedirectFollowingBrowser final : public UrlOpener {
public:
    // Returns as soon as the first request is queued. True therefore means that loading has
    // started, not that the sign-in has succeeded.
    bool openUrl(const QUrl& url) override {
        // Ten redirects may be followed, which makes at most eleven requests; the limit ends a
        // redirect loop.
        load(url, 10);
        return true;
    }

private:
    // Loads one page and, from its finished handler, calls itself for the next with one redirect
    // less. The handler runs from the event loop, so the calls do not nest.
    void load(const QUrl& url, int redirectsLeft) {
        QNetworkRequest request(url);
        // Qt 6 would otherwise follow redirects itself, and the handler could not check the host
        // of each hop.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // In milliseconds. A stalled transfer is aborted and still emits finished, so the handler
        // runs and the reply is released.
        request.setTransferTimeout(30000);
        QNetworkReply* reply = m_network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, redirectsLeft] {
            // The reply is still emitting its signal here, so it must be deleted later from the
            // event loop, not directly.
            reply->deleteLater();
            // An ordinary page or a failed request has no such attribute; the URL is then invalid
            // and the chain ends.
            const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            // A Location may be relative: "/callback" is completed with the scheme, host and port
            // of the page that sent it.
            const QUrl next = reply->url().resolved(location);
            // Only loopback addresses: the demo and the app's own callback.
            if (location.isValid() && redirectsLeft > 0 && (next.host() == QLatin1String("127.0.0.1")))
                load(next, redirectsLeft - 1);
        });
    }
    QNetworkAccessManager m_network;
};

const char* statusName(InstallProgressStepStatus status) {
    switch (status) {
    case InstallProgressStepStatus::pending:
        return "wartet";
    case InstallProgressStepStatus::running:
        return "läuft";
    case InstallProgressStepStatus::done:
        return "fertig";
    case InstallProgressStepStatus::failed:
        return "fehlgeschlagen";
    case InstallProgressStepStatus::skipped:
        return "übersprungen";
    }
    // For a value outside the enumeration. It must not be null, because the result is printed with
    // %s.
    return "";
}

// Runs the whole demo in order: sign in, link the workspace to the session, set git up, find the
// project, clone it and list its folder. Gives 0 when the clone succeeds and 1 otherwise. The
// parameters are taken by value because the coroutine needs its own copies after it suspends.
QCoro::Task<int> cloneSample(QString projectSlug, QString credentialHelper) {
    const QString home = QDir::homePath();
    // The services below keep pointers to these locals. Locals are destroyed in reverse order, so
    // what is pointed to must be declared before its user.
    HttpClient http;
    KeychainCredentialStore credentials(QStringLiteral("com.wendmark.zevurar"));
    SettingsPreferences preferences(home + QStringLiteral("/demo-clone/preferences.ini"));
    RedirectFollowingBrowser browser;
    AuthSessionService session({&http, &credentials, &preferences, &browser, &Clock::system()},
                               AuthSessionService::Config::fromBuildSettings());
    const bool signedIn = co_await session.startSignIn();
    if (!signedIn) {
        std::fprintf(stderr, "Anmeldung fehlgeschlagen: %s\n",
                     qPrintable(session.lastError().value_or(QString())));
        co_return 1;
    }

    const HostInfo host = HostInfo::current();
    const ProcessRunner runner(host.environment);
    DeveloperWorkspaceService::Dependencies dependencies;
    dependencies.preferences = &preferences;
    dependencies.processRunner = &runner;
    dependencies.paths = SystemPaths(home);
    dependencies.host = host;
    dependencies.clock = &Clock::system();
    dependencies.httpClient = &http;
    // The workspace reaches sign-in state and backend through these callbacks. They capture
    // session by reference, which holds because session is declared earlier and so outlives
    // workspace.
    linkWorkspaceToSession(
        dependencies, [&session]() -> AuthSessionService& { return session; },
        [&session]() -> PlatformBackendClient& { return session.backend(); });
    dependencies.gitCredentialHelperPath = credentialHelper;
    dependencies.allowLoopbackGitlabHttp = GitlabAccess::buildUsesLoopbackHttp();
    // Dependencies are moved away here, so a field has to be set before this line to have any
    // effect.
    DeveloperWorkspaceService workspace(std::move(dependencies));
    co_await workspace.initialize();

    const auto user = session.user();
    const QString email = user ? user->email : QString();
    const QString name = user ? user->name : QString();
    std::printf("Git einrichten für %s...\n", qPrintable(email));
    // Piped output is buffered, so without a flush this line could appear long after the work it
    // announces.
    std::fflush(stdout);
    const auto git =
        co_await ToolInstallSession::outcome(workspace.configureGitIdentitySession(email, QString(), name));
    // Asked for after the git setup has ended; both results are then judged together, so *token is
    // valid once the check below has passed.
    const std::optional<QString> token = co_await workspace.resolveGitAccessTokenForOperations();
    if (git != DeveloperToolInstallState::success || !token) {
        std::fprintf(stderr, "Git konnte nicht eingerichtet werden.\n");
        co_return 1;
    }

    // The project as the workspace lists it: its folder below the workspace root.
    std::optional<UserProject> sample;
    // The loop suspends while organizations are switched, so it walks a list held here for its
    // whole duration.
    const QList<UserOrganization> organizations = session.organizations();
    for (const auto& candidate : organizations) {
        // projects() speaks for the selected organization, so another one must be selected, and
        // awaited, before its projects are read.
        if (candidate.id != session.selectedOrganizationId())
            co_await session.selectOrganization(candidate.id);
        for (const auto& project : session.projects())
            if (project.slug == projectSlug)
                sample = project;
        if (sample)
            break;
    }
    // Read after the search: the loop stops in the organization that holds the project, so this
    // one belongs to sample.
    const auto organization = session.selectedOrganization();
    // Both slugs become folder names below, so one that is not a plain path segment ends the run
    // like an unknown project.
    if (!sample || !organization || !isPlainPathSegment(sample->slug) ||
        !isPlainPathSegment(organization->slug)) {
        std::fprintf(stderr, "Projekt %s nicht gefunden.\n", qPrintable(projectSlug));
        co_return 1;
    }
    WorkspaceProject project;
    project.id = sample->id;
    project.name = sample->name;
    project.slug = sample->slug;
    project.organizationName = organization->name;
    project.organizationSlug = organization->slug;
    project.accessLevel = sample->accessLevel;
    // With the root /work, organization acme and project shop this gives /work/acme/shop.
    project.workspaceRoot = workspace.workspaceRoot() + u'/' + organization->slug + u'/' + sample->slug;

    const std::shared_ptr<const AppLocalizations> catalogue =
        lookupAppLocalizations(QLocale(QStringLiteral("de")));
    std::printf("%s\n", qPrintable(catalogue->local_clone_project_title(project.name)));
    // Prints the message of each event, but the step list only once the state is no longer
    // running, so the steps do not repeat with every message.
    std::function<void(const ToolInstallProgress&)> print = [](const ToolInstallProgress& event) {
        std::printf("  %s\n", qPrintable(event.message));
        if (event.state != DeveloperToolInstallState::running)
            for (const auto& step : event.steps)
                std::printf("    [%s] %s\n", statusName(step.status), qPrintable(step.label));
        std::fflush(stdout);
    };
    const auto outcome = co_await ToolInstallSession::outcome(
        workspace.cloneProjectGroup(project, *token, catalogue), std::move(print));
    std::printf("Projektordner: %s\n", qPrintable(project.workspaceRoot));
    // Listed whatever the outcome, so a failed clone shows what it left behind. Hidden entries are
    // included, which makes .git visible.
    const QStringList entries =
        QDir(project.workspaceRoot)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries)
        std::printf("  %s\n", qPrintable(entry));
    co_return outcome == DeveloperToolInstallState::success ? 0 : 1;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: demo-clone <project slug> <credential helper>\n");
        return 2;
    }
    // Stays 1 if the event loop ends before the coroutine has reported a code.
    int exitCode = 1;
    // Starts the work once the loop runs. Were it started before exec, a quick failure would call
    // exit with no loop to end, and exec would then wait on.
    QTimer::singleShot(0, &app, [&] {
        QCoro::connect(cloneSample(arguments.at(1), arguments.at(2)), &app, [&exitCode](int code) {
            exitCode = code;
            QCoreApplication::exit(code);
        });
    });
    app.exec();
    return exitCode;
}
