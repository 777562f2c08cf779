#include "services/desktop/single_instance_deep_link_receiver.h"

#include "core/fk_logger.h"
#include "system/background_task.h"
#include "system/host_info.h"
#include "system/system_paths.h"

#include <QCoroLocalSocket>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr auto kSocketFilePrefix = "deep-links-";
// Between attempts to reach an instance that holds the socket but took no connection.
constexpr std::chrono::milliseconds kRetryPause{100};
// m_lockFd when the lock file cannot be opened at all.
constexpr int kNoLockPossible = -2;
constexpr auto kFolderName = "wendmark-zevurar";
const QByteArray kAcknowledge = QByteArrayLiteral("ok\n");
// What a launch whose link was refused sends in place of a link: no link scheme can read so.
const QByteArray kRefusedLink = QByteArrayLiteral("refused-link");

// A folder that only this user can enter: owned by us, no access for group or others, and
// not a symbolic link someone else planted.
bool isPrivateFolder(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

bool ensurePrivateFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isPrivateFolder(path);
}

bool peerIsThisUser(QLocalSocket* socket) {
#ifdef SO_PEERCRED
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                     &length) != 0)
        return false;
    return credentials.uid == ::geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(static_cast<int>(socket->socketDescriptor()), &uid, &gid) != 0)
        return false;
    return uid == ::geteuid();
#endif
}

// The folder's path with every link resolved, so that each spelling of it (a HOME reached
// through a link, say) names one instance. A part not made yet keeps its name below the
// deepest part that exists.
QString resolvedFolderPath(const QString& folder) {
    QString existing = QDir::cleanPath(QDir(folder).absolutePath());
    QStringList missing;
    QString resolved = QFileInfo(existing).canonicalFilePath();
    while (resolved.isEmpty() && existing != QLatin1String("/")) {
        missing.prepend(QFileInfo(existing).fileName());
        existing = QFileInfo(existing).path();
        resolved = QFileInfo(existing).canonicalFilePath();
    }
    if (resolved.isEmpty())
        return QDir::cleanPath(QDir(folder).absolutePath());
    for (const QString& part : std::as_const(missing))
        resolved = QDir(resolved).filePath(part);
    return resolved;
}

bool isLinkScheme(const QString& argument) {
    return argument.startsWith(QLatin1String("wendmark:"), Qt::CaseInsensitive) ||
           argument.startsWith(QLatin1String("corvana:"), Qt::CaseInsensitive);
}
} // namespace

SingleInstanceDeepLinkReceiver::SingleInstanceDeepLinkReceiver(QStringList launchArguments,
                                                               QString socketPath, Limits limits,
                                                               QObject* parent)
    : DeepLinkReceiver(parent), m_initialLink(linkFromArguments(launchArguments)),
      m_socketPath(std::move(socketPath)), m_limits(limits) {
    if (m_initialLink.toUtf8().size() > m_limits.maxLinkBytes) {
        // No page has a reason to send such a link, and the running instance would not take it.
        FkLogger::warning(
            QStringLiteral("[DeepLink] The launch's link is %1 bytes long, more than %2: refused")
                .arg(m_initialLink.toUtf8().size())
                .arg(m_limits.maxLinkBytes));
        m_initialLink.clear();
        m_linkRefused = true;
    }
}

SingleInstanceDeepLinkReceiver::~SingleInstanceDeepLinkReceiver() {
    if (m_server)
        m_server->close(); // removes the socket file
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock after the socket is gone
}

QString SingleInstanceDeepLinkReceiver::lockPath(const QString& socketPath) {
    return socketPath + QStringLiteral(".lock");
}

QString SingleInstanceDeepLinkReceiver::defaultSocketPath(const HostInfo& host, const SystemPaths& paths,
                                                          const QString& instanceKey) {
    const QString runtime = host.environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    QString folder;
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime)) {
        folder = QDir(runtime).filePath(QString::fromLatin1(kFolderName));
    } else {
        folder =
            QDir(paths.tempDir())
                .filePath(QStringLiteral("%1-%2").arg(QString::fromLatin1(kFolderName)).arg(::geteuid()));
    }
    if (!ensurePrivateFolder(folder)) {
        FkLogger::warning(QStringLiteral("[DeepLink] No private folder for the single-instance socket"));
        return {};
    }
    // A short digest keeps the path within the length a socket address allows.
    const QByteArray key =
        QCryptographicHash::hash(resolvedFolderPath(instanceKey).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return QDir(folder).filePath(QString::fromLatin1(kSocketFilePrefix) + QString::fromLatin1(key) +
                                 QStringLiteral(".sock"));
}

QString SingleInstanceDeepLinkReceiver::linkFromArguments(const QStringList& arguments) {
    for (const auto& argument : arguments) {
        const QString trimmed = argument.trimmed();
        if (isLinkScheme(trimmed))
            return trimmed;
    }
    return {};
}

bool SingleInstanceDeepLinkReceiver::isListening() const { return m_server && m_server->isListening(); }

QCoro::Task<SingleInstanceDeepLinkReceiver::Role> SingleInstanceDeepLinkReceiver::start() {
    QPointer<SingleInstanceDeepLinkReceiver> self(this);
    const Role role = co_await claim();
    if (self && role == Role::primary)
        listenForLaterLaunches();
    co_return role;
}

bool SingleInstanceDeepLinkReceiver::listenForLaterLaunches() {
    if (isListening())
        return true;
    if (m_lockFd < 0)
        return false;
    if (listen(true))
        return true;
    // Later launches would wait on a lock that promises a socket that never comes.
    ::close(std::exchange(m_lockFd, -1));
    FkLogger::warning(QStringLiteral(
        "[DeepLink] Neither reached a running instance nor could listen; links of later launches are lost"));
    return false;
}

QCoro::Task<SingleInstanceDeepLinkReceiver::Role> SingleInstanceDeepLinkReceiver::claim() {
    if (m_socketPath.isEmpty() || isListening())
        co_return Role::primary;
    QPointer<SingleInstanceDeepLinkReceiver> self(this);
    const QDeadlineTimer deadline(m_limits.handOver);
    // A running instance learns of a refused link, so that its window says so where the user
    // looks; the link itself goes nowhere.
    const QByteArray line = m_linkRefused ? kRefusedLink : m_initialLink.toUtf8();
    const Role taken = m_linkRefused ? Role::refused : Role::handedOver;
    for (int round = 0; !isListening(); ++round) {
        const auto handed = co_await handOver(line);
        if (!self)
            co_return Role::primary;
        if (handed)
            co_return *handed ? taken : Role::unanswered;
        // A connect that fails is no proof that nobody runs: a busy instance with a full
        // backlog refuses too. Only the lock, which the kernel releases when its holder dies,
        // says that a socket file is left over.
        if (m_lockFd != kNoLockPossible && takeInstanceLock())
            co_return Role::primary;
        // Where no lock file can be made, a socket nobody answers on twice counts as left over;
        // on the first round another launch may have begun listening a moment ago.
        if (m_lockFd == kNoLockPossible) {
            if (listen(round > 0))
                co_return Role::primary;
            if (round > 0) {
                FkLogger::warning(QStringLiteral("[DeepLink] Neither reached a running instance nor could "
                                                 "listen; links of later launches are lost"));
                co_return Role::primary;
            }
        }
        if (deadline.hasExpired())
            co_return Role::unanswered;
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(std::min<std::chrono::milliseconds>(
            kRetryPause, std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()))));
        co_await pause;
        if (!self)
            co_return Role::primary;
    }
    co_return Role::primary;
}

bool SingleInstanceDeepLinkReceiver::takeInstanceLock() {
    if (m_lockFd >= 0)
        return true;
    // Close-on-exec: a child the app starts (an editor, an installer) must not keep the lock
    // alive after the app has gone.
    const int fd = ::open(QFile::encodeName(lockPath(m_socketPath)).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        FkLogger::warning(QStringLiteral("[DeepLink] The single-instance lock file cannot be opened"));
        m_lockFd = kNoLockPossible;
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

// Empty when nobody listens; true when the running instance acknowledged; false when it
// accepted the connection but did not answer in time.
QCoro::Task<std::optional<bool>> SingleInstanceDeepLinkReceiver::handOver(QByteArray line) {
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    // A socket file that is missing or refuses fails at once; waiting for "connected" would
    // only add the whole connect limit to every start of a first instance.
    if (socket.state() == QLocalSocket::UnconnectedState)
        co_return std::nullopt;
    if (!co_await qCoro(socket).waitForConnected(m_limits.connect))
        co_return std::nullopt;
    socket.write(line + '\n');
    QByteArray answer;
    QDeadlineTimer deadline(m_limits.handOver);
    while (!answer.contains('\n') && !deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0 &&
            !co_await qCoro(socket).waitForReadyRead(
                std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        answer += socket.readAll();
    }
    answer += socket.readAll();
    socket.disconnectFromServer();
    co_return answer.startsWith(kAcknowledge);
}

bool SingleInstanceDeepLinkReceiver::listen(bool removeStale) {
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        if (!removeStale) {
            m_server.reset();
            return false;
        }
        QLocalServer::removeServer(m_socketPath);
        if (!m_server->listen(m_socketPath)) {
            m_server.reset();
            return false;
        }
    }
    connect(m_server.get(), &QLocalServer::newConnection, this,
            &SingleInstanceDeepLinkReceiver::acceptConnections);
    return true;
}

void SingleInstanceDeepLinkReceiver::acceptConnections() {
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket* socket = m_server->nextPendingConnection();
        if (!peerIsThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        runInBackground(QStringLiteral("[DeepLinks] Serving a launch"), serveClient(socket));
    }
}

QCoro::Task<> SingleInstanceDeepLinkReceiver::serveClient(QLocalSocket* rawSocket) {
    QPointer<QLocalSocket> socket(rawSocket);
    QPointer<SingleInstanceDeepLinkReceiver> self(this);
    QByteArray received;
    QDeadlineTimer deadline(m_limits.handOver);
    while (socket && !received.contains('\n') && received.size() <= m_limits.maxLinkBytes &&
           !deadline.hasExpired()) {
        if (socket->bytesAvailable() == 0 &&
            !co_await qCoro(socket.data())
                 .waitForReadyRead(std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        if (socket)
            received += socket->read(m_limits.maxLinkBytes + 1 - received.size());
    }
    if (!socket || !self)
        co_return;
    const qsizetype end = received.indexOf('\n');
    if (end < 0) {
        // Too long, cut off or silent: not a hand-over of ours.
        socket->abort();
        socket->deleteLater();
        co_return;
    }
    const QString link = QString::fromUtf8(received.left(end)).trimmed();
    socket->write(kAcknowledge);
    // The answer must go out before the socket goes away; a peer that stops reading is cut off.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(m_limits.handOver, socket, [socket = socket.data()] { socket->abort(); });
    socket->disconnectFromServer();
    Q_EMIT activationRequested();
    if (!link.isEmpty() && isLinkScheme(link))
        Q_EMIT linkReceived(link);
    else if (link == QLatin1String(kRefusedLink))
        Q_EMIT laterLinkRefused();
}
