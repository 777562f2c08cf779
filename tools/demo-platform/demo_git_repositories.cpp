#include "demo_git_repositories.h"

#include "demo_http.h"

#include <QDir>
#include <QFile>

namespace {

// What every sample repository starts with.
const QList<QPair<QString, QByteArray>> kFixtureTree{
    {QStringLiteral("README.md"), "# %1\n\nEin Beispiel-Repository der Wendmark-Demo-Plattform.\n"},
    {QStringLiteral(".gitignore"), "build/\n.dart_tool/\nnode_modules/\n"},
    {QStringLiteral("src/hello.txt"), "Hallo aus %1.\n"},
};

QProcessEnvironment gitEnvironment(const QString& home) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    // Nothing of the machine's or the user's git settings may change what the demo serves.
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GIT_CONFIG_GLOBAL"), QStringLiteral("/dev/null"));
    return environment;
}

} // namespace

DemoGitRepositories::DemoGitRepositories(TokenCheck acceptsToken)
    : m_acceptsToken(std::move(acceptsToken)), m_runner(gitEnvironment(m_root.path())) {}

QCoro::Task<bool> DemoGitRepositories::git(QStringList arguments, QString workingDirectory) {
    ProcessRequest request;
    request.program = QStringLiteral("git");
    request.arguments = arguments;
    request.workingDirectory = workingDirectory;
    const ProcessResult result = co_await m_runner.run(std::move(request));
    if (!result.ok())
        m_error = QStringLiteral("git %1: %2")
                      .arg(arguments.join(u' '), QString::fromUtf8(result.standardError).trimmed());
    co_return result.ok();
}

QCoro::Task<bool> DemoGitRepositories::prepare(QStringList repositoryPaths) {
    if (!m_root.isValid()) {
        m_error = QStringLiteral("no temporary folder for the repositories");
        co_return false;
    }
    for (const QString& path : std::as_const(repositoryPaths)) {
        const QString bare = m_root.filePath(QStringLiteral("repositories/") + path + QStringLiteral(".git"));
        const QString tree = m_root.filePath(QStringLiteral("trees/") + path);
        const QString name = path.section(u'/', -1);
        for (const auto& [file, content] : kFixtureTree) {
            const QString target = tree + u'/' + file;
            QDir().mkpath(target.section(u'/', 0, -2));
            QFile out(target);
            if (!out.open(QIODevice::WriteOnly))
                co_return false;
            out.write(content.contains("%1") ? QString::fromUtf8(content).arg(name).toUtf8() : content);
        }
        const QString gitDir = QStringLiteral("--git-dir=") + bare;
        const QString workTree = QStringLiteral("--work-tree=") + tree;
        QStringList init{QStringLiteral("init"), QStringLiteral("-q"),   QStringLiteral("--bare"),
                         QStringLiteral("-b"),   QStringLiteral("main"), bare};
        QStringList add{gitDir, workTree, QStringLiteral("add"), QStringLiteral("-A")};
        QStringList commit{gitDir,
                           workTree,
                           QStringLiteral("-c"),
                           QStringLiteral("user.name=Wendmark Demo"),
                           QStringLiteral("-c"),
                           QStringLiteral("user.email=demo@wendmark.invalid"),
                           QStringLiteral("commit"),
                           QStringLiteral("-q"),
                           QStringLiteral("-m"),
                           QStringLiteral("Erster Stand")};
        if (!co_await git(std::move(init)))
            co_return false;
        if (!co_await git(std::move(add)))
            co_return false;
        if (!co_await git(std::move(commit)))
            co_return false;
        m_repositories.insert(path + QStringLiteral(".git"));
    }
    co_return true;
}

// GitLab serves its repositories at the root of its web origin, which is how the app's clone
// addresses them; the older /gitlab/ form keeps working.
QString DemoGitRepositories::gitPathOf(const QString& path) {
    return path.startsWith(QLatin1String("/gitlab/")) ? path.mid(7) : path;
}

QString DemoGitRepositories::repositoryOf(const QString& path) const {
    const QString gitPath = gitPathOf(path);
    const qsizetype end = gitPath.indexOf(QLatin1String(".git/"));
    if (!gitPath.startsWith(u'/') || end < 0)
        return {};
    const QString repository = gitPath.mid(1, end + 4 - 1);
    return m_repositories.contains(repository) ? repository : QString();
}

bool DemoGitRepositories::handles(const HttpServerRequest& request) const {
    return !repositoryOf(request.path()).isEmpty();
}

QCoro::Task<HttpServerResponse> DemoGitRepositories::serve(HttpServerRequest request) {
    const QByteArray authorization = request.header("authorization");
    const QByteArray credentials = authorization.startsWith("Basic ")
                                       ? QByteArray::fromBase64(authorization.mid(6).trimmed())
                                       : QByteArray();
    const qsizetype colon = credentials.indexOf(':');
    if (colon <= 0 || !m_acceptsToken(QString::fromUtf8(credentials.mid(colon + 1)))) {
        HttpServerResponse refused = HttpServerResponse::text(401, "HTTP Basic: Access denied\n");
        refused.headers.append(
            qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"Wendmark Demo GitLab\"")));
        co_return refused;
    }

    const QString path = request.path();
    const qsizetype q = request.target.indexOf('?');
    QProcessEnvironment environment = gitEnvironment(m_root.path());
    environment.insert(QStringLiteral("GIT_PROJECT_ROOT"), m_root.filePath(QStringLiteral("repositories")));
    environment.insert(QStringLiteral("GIT_HTTP_EXPORT_ALL"), QStringLiteral("1"));
    environment.insert(QStringLiteral("PATH_INFO"), gitPathOf(path));
    environment.insert(QStringLiteral("QUERY_STRING"),
                       q < 0 ? QString() : QString::fromLatin1(request.target.mid(q + 1)));
    environment.insert(QStringLiteral("REQUEST_METHOD"), QString::fromLatin1(request.method));
    environment.insert(QStringLiteral("REMOTE_USER"), QString::fromUtf8(credentials.left(colon)));
    environment.insert(QStringLiteral("REMOTE_ADDR"), QStringLiteral("127.0.0.1"));
    environment.insert(QStringLiteral("CONTENT_TYPE"), QString::fromLatin1(request.header("content-type")));
    environment.insert(QStringLiteral("CONTENT_LENGTH"), QString::number(request.body.size()));
    if (const QByteArray encoding = request.header("content-encoding"); !encoding.isEmpty())
        environment.insert(QStringLiteral("HTTP_CONTENT_ENCODING"), QString::fromLatin1(encoding));
    if (const QByteArray protocol = request.header("git-protocol"); !protocol.isEmpty())
        environment.insert(QStringLiteral("HTTP_GIT_PROTOCOL"), QString::fromLatin1(protocol));

    ProcessRequest cgi;
    cgi.program = QStringLiteral("git");
    cgi.arguments = {QStringLiteral("http-backend")};
    cgi.environment = environment;
    cgi.standardInput = request.body;
    cgi.timeout = std::chrono::seconds(60);
    const ProcessResult result = co_await m_runner.run(std::move(cgi));
    if (!result.started || result.timedOut || result.crashed)
        co_return demo::backendError(500, QStringLiteral("git http-backend failed"));

    // A CGI answer: header lines, an empty line, the body.
    const QByteArray& output = result.standardOutput;
    qsizetype split = output.indexOf("\r\n\r\n");
    qsizetype bodyStart = split + 4;
    if (split < 0) {
        split = output.indexOf("\n\n");
        bodyStart = split + 2;
    }
    if (split < 0)
        co_return demo::backendError(500, QStringLiteral("git http-backend gave no answer"));
    HttpServerResponse response;
    response.status = 200;
    for (const QByteArray& raw : output.left(split).split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype separator = line.indexOf(':');
        if (separator <= 0)
            continue;
        const QByteArray name = line.left(separator).trimmed();
        const QByteArray value = line.mid(separator + 1).trimmed();
        if (name.compare("status", Qt::CaseInsensitive) == 0)
            response.status = value.left(3).toInt();
        else
            response.headers.append({name, value});
    }
    response.body = output.mid(bodyStart);
    co_return response;
}
