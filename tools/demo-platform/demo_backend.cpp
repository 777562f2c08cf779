/*
 * Answers the demo platform's backend requests from the catalog, the identity provider, the demo
 * GitLab and a table of computers held in memory. Control enters at handle, which serves the
 * public configuration and the computer-agent routes itself and passes the user routes to
 * authenticated, where a bearer token must first name a user. Registering a computer creates the
 * entry and the agent token that agentConfig and heartbeat later check, so registration has to
 * come first. Problems are reported as error responses; an empty optional means the path belongs
 * to someone else.
 */
#include "demo_backend.h"

#include "demo_http.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// Shared so that an unknown computer and one owned by another user get the same words.
const QString kComputerNotFound = QStringLiteral("Computer nicht gefunden.");

// Compares a path segment by segment, with no prefix matches. {"computer-agent", "*", "config"}
// accepts computer-agent/cmp-1/config, but neither a fourth segment nor an empty id.
bool matches(const QStringList& segments, std::initializer_list<const char*> pattern) {
    if (segments.size() != static_cast<qsizetype>(pattern.size()))
        return false;
    qsizetype i = 0;
    for (const char* part : pattern) {
        // "*" stands for one id segment, which must not be empty.
        if (qstrcmp(part, "*") == 0 ? segments.at(i).isEmpty() : segments.at(i) != QLatin1String(part))
            return false;
        ++i;
    }
    return true;
}

} // namespace

DemoBackend::DemoBackend(QUrl baseUrl, DemoIdentityProvider& identity, const DemoCatalog& catalog,
                         DemoGitlab& gitlab, Log log)
    : m_baseUrl(std::move(baseUrl)), m_identity(identity), m_catalog(catalog), m_gitlab(gitlab),
      m_log(std::move(log)) {}

std::optional<HttpServerResponse> DemoBackend::handle(const HttpServerRequest& request,
                                                      const QStringList& segments) {
    // Has to come first, since first() may not be called on an empty list.
    if (segments.isEmpty())
        return std::nullopt;
    const QString& area = segments.first();
    // The path is matched before the method, so a wrong method on a known path gives 405 instead
    // of falling through to the empty optional.
    if (matches(segments, {"auth", "oidc", "config"})) {
        if (request.method != "GET")
            return demo::backendError(405, QStringLiteral("Method not allowed."));
        return demo::json(200, m_identity.clientConfig());
    }
    // The method is not looked at, so any request to this path gets the two addresses.
    if (matches(segments, {"auth", "gitlab", "config"}))
        return demo::json(200, QJsonObject{{QStringLiteral("webOrigin"), m_gitlab.webOrigin()},
                                           {QStringLiteral("apiBaseUrl"), m_gitlab.apiBaseUrl()}});
    if (matches(segments, {"auth", "workspace-bootstrap", "exchange"}))
        return demo::backendError(401,
                                  QStringLiteral("Workspace-Bootstrap ist in der Demo nicht verfügbar."));
    // Agent routes are matched ahead of the user routes because they carry no user: the handlers
    // check the computer's own agent token.
    if (matches(segments, {"computer-agent", "*", "heartbeat"})) {
        if (request.method != "POST")
            return demo::backendError(405, QStringLiteral("Method not allowed."));
        return heartbeat(segments.at(1), request);
    }
    if (matches(segments, {"computer-agent", "*", "config"})) {
        if (request.method != "GET")
            return demo::backendError(405, QStringLiteral("Method not allowed."));
        return agentConfig(segments.at(1), request);
    }
    // Anything below "my" is claimed here, known or not, so an unknown path there ends in an error
    // response from authenticated and not in an empty optional.
    if (area == QLatin1String("my") || matches(segments, {"auth", "me"}) ||
        matches(segments, {"auth", "remote-development", "session"}))
        return authenticated(request, segments);
    return std::nullopt;
}

// Resolves the user before looking at the path, so a request without a valid bearer gets 401 even
// for a path that does not exist. The user is then handed to the handlers that need an owner.
HttpServerResponse DemoBackend::authenticated(const HttpServerRequest& request, const QStringList& segments) {
    const auto user = m_identity.userForBearer(demo::bearerToken(request));
    if (!user)
        return demo::backendError(401, QStringLiteral("Unauthorized"));
    const QByteArray& method = request.method;

    // Here the method is part of the condition, so a known path with the wrong method runs on to
    // the final 404, not to a 405 as in handle.
    if (method == "GET" && matches(segments, {"auth", "me"}))
        return me(*user);
    if (method == "GET" && matches(segments, {"my", "organizations"}))
        return demo::json(200, m_catalog.organizations());
    if (method == "GET" && matches(segments, {"my", "organizations", "*", "projects"})) {
        // Checked separately so that an unknown organization gives 404 and is not mistaken for one
        // without projects.
        if (!m_catalog.hasOrganization(segments.at(2)))
            return demo::backendError(404, QStringLiteral("Organisation nicht gefunden."));
        return demo::json(200, m_catalog.projectsOf(segments.at(2)));
    }
    if (method == "GET" && matches(segments, {"my", "workspaces"}))
        return demo::json(200, QJsonArray{});
    if (method == "GET" && matches(segments, {"my", "local-app", "projects", "*", "clone-repositories"})) {
        const auto project = m_catalog.project(segments.at(3));
        if (!project)
            return demo::backendError(404, QStringLiteral("Projekt nicht gefunden."));
        return demo::json(200, project->clonePlan);
    }
    if (method == "POST" && matches(segments, {"my", "organizations", "*", "computers", "register"}))
        return registerComputer(*user, segments.at(2), request);
    if (method == "PATCH" && matches(segments, {"my", "computers", "*", "update-computer"}))
        return updateComputer(*user, segments.at(2), request);
    if (method == "POST" && matches(segments, {"my", "gitlab-tokens", "ensure-native-app"})) {
        const auto body = demo::jsonBody(request);
        if (!body)
            return demo::backendError(400, QStringLiteral("JSON-Objekt erwartet."));
        // A missing or non-boolean hasLocalToken reads as false, that is, as a client without a
        // local token.
        const QJsonObject answer =
            m_gitlab.ensureNativeAppToken(body->value(QStringLiteral("hasLocalToken")).toBool());
        // Logs just the action taken; the answer itself stays out of the log.
        m_log(QStringLiteral("GitLab token %1").arg(answer.value(QStringLiteral("action")).toString()));
        return demo::json(200, answer);
    }
    if (method == "POST" && matches(segments, {"my", "projects", "*", "setup-tools"})) {
        const auto body = demo::jsonBody(request);
        // The project is checked before the body, so an unknown project gives 404 even when the
        // body is malformed too.
        if (!m_catalog.project(segments.at(2)))
            return demo::backendError(404, QStringLiteral("Projekt nicht gefunden."));
        // The types are checked, not just the presence, because toBool would turn a wrong type
        // into false unnoticed. The report is acknowledged but not stored.
        if (!body || !body->value(QStringLiteral("ready")).isBool() ||
            !body->value(QStringLiteral("tools")).isArray())
            return demo::backendError(400, QStringLiteral("ready und tools werden erwartet."));
        return demo::json(200, QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (method == "POST" && matches(segments, {"auth", "remote-development", "session"})) {
        const auto body = demo::jsonBody(request);
        // returnUrl must be a string, but its value does not enter the answer.
        if (!body || !body->value(QStringLiteral("returnUrl")).isString())
            return demo::backendError(400, QStringLiteral("returnUrl wird erwartet."));
        QUrl establish = m_baseUrl;
        // Replaces the path alone; scheme, host and port stay those of the demo's base URL.
        establish.setPath(QStringLiteral("/app/remote-development"));
        return demo::json(200, QJsonObject{{QStringLiteral("establishUrl"), establish.toString()}});
    }
    return demo::backendError(404, QStringLiteral("Not found"));
}

// The profile comes from the signed-in user. The GitLab name is the same as the user name, and
// hasGitlabTokenGit is constantly false, so a client cannot learn from here whether a token was
// issued.
HttpServerResponse DemoBackend::me(const DemoUser& user) const {
    return demo::json(200, QJsonObject{{QStringLiteral("id"), user.id},
                                       {QStringLiteral("username"), user.username},
                                       {QStringLiteral("email"), user.email},
                                       {QStringLiteral("name"), user.name},
                                       {QStringLiteral("avatar_url"), QJsonValue::Null},
                                       {QStringLiteral("hasGitlabTokenGit"), false},
                                       {QStringLiteral("gitlabUsername"), user.username}});
}

HttpServerResponse DemoBackend::registerComputer(const DemoUser& user, const QString& organizationId,
                                                 const HttpServerRequest& request) {
    if (!m_catalog.hasOrganization(organizationId))
        return demo::backendError(404, QStringLiteral("Organisation nicht gefunden."));
    const auto body = demo::jsonBody(request);
    // A missing body, a missing field, a non-string and a blank all end as an empty id and so in
    // the 400 below. That is why body can be dereferenced further down without another check.
    const QString deviceId = body ? body->value(QStringLiteral("deviceId")).toString().trimmed() : QString();
    if (deviceId.isEmpty())
        return demo::backendError(400, QStringLiteral("deviceId fehlt."));

    // The backend knows a computer by its device id: registering again keeps the id and
    // hands out a fresh agent token, which replaces the old one.
    Computer* computer = nullptr;
    // The table is keyed by computer id, so finding a device takes a scan. The owner must match as
    // well: two users registering the same device get separate entries.
    for (auto& candidate : m_computers) {
        if (candidate.deviceId == deviceId && candidate.ownerId == user.id)
            computer = &candidate;
    }
    if (!computer) {
        Computer fresh;
        fresh.id = QStringLiteral("cmp-") + demo::randomToken(9);
        fresh.deviceId = deviceId;
        fresh.ownerId = user.id;
        // The token is lowered and stripped of "-" and "_" to leave letters and digits for a host
        // name: "aB-c_9" would become "abc9". The name can therefore vary in length.
        fresh.randomHostname =
            QStringLiteral("dev-") + demo::randomToken(6).toLower().remove(u'-').remove(u'_');
        // Points at the stored entry, not at fresh, so the assignments below change the table. The
        // pointer is used only before another insertion could move entries.
        computer = &*m_computers.insert(fresh.id, fresh);
    }
    // These three fields are set on every registration, so registering again can move the computer
    // to another organization or rename it. Its id, host name, heartbeat count and remote
    // development switch are kept.
    computer->organizationId = organizationId;
    computer->displayName = body->value(QStringLiteral("displayName")).toString().trimmed();
    computer->agentToken = demo::randomToken(32);
    m_log(QStringLiteral("computer %1 registered for %2 (%3)")
              .arg(computer->id, organizationId, computer->displayName));
    return computerJson(*computer);
}

HttpServerResponse DemoBackend::computerJson(const Computer& computer) const {
    QUrl overview = m_baseUrl;
    overview.setPath(QStringLiteral("/remote/%1/").arg(computer.id));
    // Carries the agent token next to the computer object; of the answers built here this is the
    // one that hands it out. The public name ends in .invalid, a reserved ending that does not
    // resolve, so it serves for display alone.
    return demo::json(
        200, QJsonObject{{QStringLiteral("computer"),
                          QJsonObject{{QStringLiteral("id"), computer.id},
                                      {QStringLiteral("displayName"), computer.displayName},
                                      {QStringLiteral("randomHostname"), computer.randomHostname},
                                      {QStringLiteral("publicHostname"),
                                       computer.randomHostname + QStringLiteral(".gateway.demo.invalid")},
                                      {QStringLiteral("overviewUrl"), overview.toString()},
                                      {QStringLiteral("remoteDevEnabled"), computer.remoteDevEnabled}}},
                         {QStringLiteral("agentToken"), computer.agentToken}});
}

HttpServerResponse DemoBackend::updateComputer(const DemoUser& user, const QString& computerId,
                                               const HttpServerRequest& request) {
    const auto it = m_computers.find(computerId);
    // A computer of another user is answered like a missing one, so the response does not reveal
    // that the id exists.
    if (it == m_computers.end() || it->ownerId != user.id)
        return demo::backendError(404, kComputerNotFound);
    const auto body = demo::jsonBody(request);
    // The string "true" is refused here; read with toBool it would have switched the feature off.
    if (!body || !body->value(QStringLiteral("remoteDevEnabled")).isBool())
        return demo::backendError(400, QStringLiteral("remoteDevEnabled wird erwartet."));
    // Written through the iterator into the stored entry, so later registration answers show it
    // too.
    it->remoteDevEnabled = body->value(QStringLiteral("remoteDevEnabled")).toBool();
    m_log(QStringLiteral("computer %1 remote development %2")
              .arg(computerId, it->remoteDevEnabled ? QStringLiteral("on") : QStringLiteral("off")));
    return demo::json(200, QJsonObject{{QStringLiteral("id"), computerId},
                                       {QStringLiteral("remoteDevEnabled"), it->remoteDevEnabled}});
}

// What the remote-development child of a registered computer is told: its host name and the
// overview, which in the demo is the child's own on loopback.
HttpServerResponse DemoBackend::agentConfig(const QString& computerId,
                                            const HttpServerRequest& request) const {
    const auto it = m_computers.constFind(computerId);
    if (it == m_computers.constEnd())
        return demo::backendError(404, kComputerNotFound);
    // The agent proves itself with the token from its latest registration, sent as a header here
    // and in the body for heartbeat. The constant-time comparison does not let response time tell
    // how much of it matched.
    if (!demo::constantTimeEquals(request.header("X-Computer-Agent-Token"), it->agentToken.toUtf8()))
        return demo::backendError(401, QStringLiteral("Ungültiger Agent-Token."));
    // The host name has the same random part as in the registration answer but ends in .localhost,
    // which stands for the local machine. The project list is empty for every computer.
    return demo::json(200,
                      QJsonObject{{QStringLiteral("overviewUrl"), QStringLiteral("http://127.0.0.1:9400/")},
                                  {QStringLiteral("publicHostname"), it->randomHostname + ".localhost"},
                                  {QStringLiteral("projects"), QJsonArray{}}});
}

HttpServerResponse DemoBackend::heartbeat(const QString& computerId, const HttpServerRequest& request) {
    const auto it = m_computers.find(computerId);
    if (it == m_computers.end())
        return demo::backendError(404, kComputerNotFound);
    const auto body = demo::jsonBody(request);
    const QString token = body ? body->value(QStringLiteral("agentToken")).toString() : QString();
    // An absent body or token leaves the string empty and is refused with the same 401 as a wrong
    // token. Past this line body is known to hold a value.
    if (token.isEmpty() || !demo::constantTimeEquals(token.toUtf8(), it->agentToken.toUtf8()))
        return demo::backendError(401, QStringLiteral("Ungültiger Agent-Token."));
    // Counted after the token check, so refused heartbeats do not show up in the number.
    ++it->heartbeats;
    // The field is optional: without this test a heartbeat that omits it would read as false and
    // switch remote development off.
    if (body->contains(QStringLiteral("remoteDevEnabled")))
        it->remoteDevEnabled = body->value(QStringLiteral("remoteDevEnabled")).toBool();
    // The count belongs to the entry, so it carries on when the same device registers again. The
    // token is left out of the log line.
    m_log(QStringLiteral("heartbeat %1 #%2 version %3")
              .arg(computerId)
              .arg(it->heartbeats)
              .arg(body->value(QStringLiteral("version")).toString()));
    return demo::json(200, QJsonObject{{QStringLiteral("ok"), true}});
}
