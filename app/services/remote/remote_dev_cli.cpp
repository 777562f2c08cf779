#include "services/remote/remote_dev_cli.h"

#include <algorithm>

QString RemoteDevCliInvocation::environmentValue(const QString& name) const {
    for (const auto& [key, value] : environment) {
        if (key == name)
            return value;
    }
    return {};
}

bool RemoteDevCliInvocation::operator==(const RemoteDevCliInvocation& other) const {
    if (executable != other.executable || arguments != other.arguments ||
        environment.size() != other.environment.size())
        return false;
    for (const auto& [key, value] : environment) {
        const auto match = std::find_if(other.environment.cbegin(), other.environment.cend(),
                                        [&key](const auto& entry) { return entry.first == key; });
        if (match == other.environment.cend() || match->second != value)
            return false;
    }
    return true;
}

RemoteDevCliInvocation remoteDevUpInvocation(const RemoteDevUpParameters& p) {
    RemoteDevCliInvocation invocation;
    invocation.executable = p.executable;
    invocation.arguments = {QStringLiteral("remote-dev"),      QStringLiteral("up"),
                            QStringLiteral("--manage"),        QStringLiteral("--stdio-lifetime"),
                            QStringLiteral("--projects-file"), p.projectsFile,
                            QStringLiteral("--listen"),        p.listenAddress};
    if (p.localOnly)
        invocation.arguments << QStringLiteral("--local-only");
    if (!p.nativeSidecarUrl.isEmpty())
        invocation.arguments << QStringLiteral("--native-sidecar") << p.nativeSidecarUrl;

    const QString token = p.agentToken.trimmed();
    auto& env = invocation.environment;
    env.append({QStringLiteral("WK_BACKEND_URL"), p.backendUrl.trimmed()});
    if (p.userContextFile && !p.userContextFile->isEmpty())
        env.append({QStringLiteral("WK_USER_CONTEXT_FILE"), *p.userContextFile});
    env.append({QStringLiteral("WK_WORKSPACE_ID"), p.workspaceId.trimmed()});
    env.append({QStringLiteral("WK_COMPUTER_ID"), p.computerId.trimmed()});
    // The token is handed over only under the name of the identity it belongs to.
    env.append({QStringLiteral("WK_WORKSPACE_AGENT_TOKEN"), p.workspaceId.isEmpty() ? QString() : token});
    env.append({QStringLiteral("WK_COMPUTER_AGENT_TOKEN"), p.computerId.isEmpty() ? QString() : token});
    return invocation;
}
