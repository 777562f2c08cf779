#pragma once

#include "system/loopback_http_server.h"
#include "system/process_runner.h"

#include <QCoroTask>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

// The sample projects' repositories as real bare git repositories, served over HTTP below
// /gitlab/ by Debian's `git http-backend`, with GitLab's rule for HTTPS git: basic
// authentication with any user name and the personal access token as password.
class DemoGitRepositories {
public:
    using TokenCheck = std::function<bool(const QString& token)>;

    explicit DemoGitRepositories(TokenCheck acceptsToken);

    // Builds one bare repository per path ("group/sub/name") from a small fixture tree.
    QCoro::Task<bool> prepare(QStringList repositoryPaths);
    QString errorString() const { return m_error; }
    QString rootPath() const { return m_root.path(); }

    // Whether the request is git's smart HTTP for one of the repositories.
    bool handles(const HttpServerRequest& request) const;
    QCoro::Task<HttpServerResponse> serve(HttpServerRequest request);

private:
    QCoro::Task<bool> git(QStringList arguments, QString workingDirectory = {});
    // "group/name.git" of a request path (at the root or below /gitlab/), or empty.
    QString repositoryOf(const QString& path) const;
    static QString gitPathOf(const QString& path);

    TokenCheck m_acceptsToken;
    QTemporaryDir m_root;
    ProcessRunner m_runner;
    QSet<QString> m_repositories;
    QString m_error;
};
