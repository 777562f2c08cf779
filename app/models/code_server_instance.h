#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

// One project's code-server as the remote-development child reports it. The child owns the
// instance; `url` is where a browser reaches it, derived by the app, never read from the child.
struct CodeServerInstance {
    QString projectId;
    QString projectSlug;
    int upstreamPort = 0;
    // "running" means running; the child's other values pass through.
    QString status = QStringLiteral("stopped");
    QString url;
    std::optional<QString> workspacePath;
    std::optional<QString> lastError;
    std::optional<qint64> processId;
    std::optional<QString> containerName;

    bool isRunning() const { return status == QLatin1String("running"); }
    bool operator==(const CodeServerInstance&) const = default;

    // Reads the child's object; `urlFor` turns the upstream port and slug into the browser URL.
    // A missing projectId is the slug. Throws JsonTypeError when a present value has the wrong
    // type (a number for a text, a text for the port).
    static CodeServerInstance
    fromJson(const QJsonObject& json,
             const std::function<QString(int upstreamPort, const QString& slug)>& urlFor);
    // Keys in a fixed order; workspacePath only when present, the others null when absent.
    QJsonObject toJson() const;
};
