#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

// A remote-development operation could not be done; the message is the German text the
// remote development section shows as it is.
class RemoteDevelopmentStateError : public std::runtime_error {
public:
    explicit RemoteDevelopmentStateError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The start of remote development was stopped or replaced before the child was up.
inline const QString kRemoteDevStartCancelledText = QStringLiteral("CLI-Start wurde abgebrochen.");

// One `wk remote-dev up` child: what runs, with which arguments, and the variables added to
// the app's own environment (in the order they were set).
struct RemoteDevCliInvocation {
    QString executable;
    QStringList arguments;
    QList<QPair<QString, QString>> environment;

    // The value of an added variable; empty when it is not set.
    QString environmentValue(const QString& name) const;

    // Equal executables, arguments in the same order, and the same variables with the same
    // values (their order does not matter).
    bool operator==(const RemoteDevCliInvocation& other) const;
    bool operator!=(const RemoteDevCliInvocation& other) const { return !(*this == other); }
};

// Named inputs of remoteDevUpInvocation; see there.
struct RemoteDevUpParameters {
    // Agent token of the workspace or of this computer; empty when there is none.
    QString agentToken;
    QString backendUrl;
    // Registration id of this computer; empty when there is none.
    QString computerId;
    QString executable;
    // Host and port for "--listen".
    QString listenAddress;
    bool localOnly = false;
    // Base URL of the desktop gateway; empty for none.
    QString nativeSidecarUrl;
    QString projectsFile;
    std::optional<QString> userContextFile;
    // Workspace platform id; empty when there is none.
    QString workspaceId;
};

// The command line and environment of the remote-development child. The agent token goes
// into the environment only, never into the arguments, where every user of the machine could
// read it.
RemoteDevCliInvocation remoteDevUpInvocation(const RemoteDevUpParameters& parameters);
