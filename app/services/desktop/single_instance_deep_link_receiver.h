#pragma once

#include "system/platform_services.h"

#include <QCoroTask>
#include <QLocalServer>
#include <QStringList>
#include <chrono>
#include <memory>

class HostInfo;
class SystemPaths;
class QLocalSocket;

// The production deep-link receiver. The first instance of the app listens on a local socket
// in a folder only its user can enter; a later launch hands its link to that instance and
// exits, so every link ends up in the one running app.
class SingleInstanceDeepLinkReceiver : public DeepLinkReceiver {
    Q_OBJECT
public:
    struct Limits {
        std::chrono::milliseconds connect{2000};
        // Hand-over of one link, both for the sender awaiting the answer and the listener
        // awaiting the line. A running instance busy for a few seconds on a loaded machine
        // still takes the link; the sender is a background process with nothing on screen.
        std::chrono::milliseconds handOver{10000};
        // The longest link (UTF-8 bytes) a launch hands over or the listener takes.
        qsizetype maxLinkBytes = kMaxLinkBytes;
    };
    static constexpr qsizetype kMaxLinkBytes = 8192;

    enum class Role {
        primary,    // this instance runs the app (and listens when it could)
        handedOver, // a running instance took the link: this one exits
        unanswered, // an instance exists but took nothing within the limit
        refused,    // this launch's link is longer than a link may be; a running instance was
                    // told (it says so in its window): this one exits
    };

    SingleInstanceDeepLinkReceiver(QStringList launchArguments, QString socketPath, Limits limits,
                                   QObject* parent = nullptr);
    SingleInstanceDeepLinkReceiver(QStringList launchArguments, QString socketPath, QObject* parent = nullptr)
        : SingleInstanceDeepLinkReceiver(std::move(launchArguments), std::move(socketPath), Limits{},
                                         parent) {}
    ~SingleInstanceDeepLinkReceiver() override;

    // A socket per user and settings folder (`instanceKey`, the folder the preferences live in,
    // with its links resolved) in a private folder: $XDG_RUNTIME_DIR when usable, else a folder
    // of the user's own (mode 0700) in the temporary folder. A copy of the app run with other
    // settings (a demo home) is an instance of its own. Empty when none can be made safe.
    static QString defaultSocketPath(const HostInfo& host, const SystemPaths& paths,
                                     const QString& instanceKey);
    // The file the listening instance holds locked (flock) for as long as it lives, beside the
    // socket: a socket nobody answers on is taken over only when no process holds it.
    static QString lockPath(const QString& socketPath);
    // The first argument with one of the app's link schemes, or empty.
    static QString linkFromArguments(const QStringList& arguments);

    QString initialLink() const override { return m_initialLink; }
    // The launch's link was too long; it is neither handed over nor handled. With no instance
    // running, this one starts all the same and says so in its own window.
    bool initialLinkRefused() const override { return m_linkRefused; }

    // Hands this launch's link (or, for a refused one, word of its refusal) to a running
    // instance, or becomes the instance that listens. An instance that holds the socket but
    // does not take the connection (busy, its backlog full) is tried again until the hand-over
    // limit; its socket is never taken from it.
    QCoro::Task<Role> start();
    // As start(), but a primary instance only holds the instance lock and listens once
    // listenForLaterLaunches() is called (after its first frame). Later launches meanwhile
    // find the lock held and try again within their hand-over limit, so no link is lost.
    QCoro::Task<Role> claim();
    // Starts listening for the launches that follow; true once listening.
    bool listenForLaterLaunches();
    bool isListening() const;

Q_SIGNALS:
    // A later launch reached this instance (with or without a link): bring the window forward.
    void activationRequested();

private:
    QCoro::Task<std::optional<bool>> handOver(QByteArray line);
    // Takes the instance lock without waiting; false while another process holds it.
    bool takeInstanceLock();
    bool listen(bool removeStale);
    void acceptConnections();
    QCoro::Task<> serveClient(QLocalSocket* socket);

    QString m_initialLink;
    bool m_linkRefused = false;
    QString m_socketPath;
    Limits m_limits;
    std::unique_ptr<QLocalServer> m_server;
    int m_lockFd = -1;
};
