#include "services/git/git_config_lock.h"

#include "system/removed_on_termination.h"

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// As git resolves a lock's file: up to five links deep, relative targets against the link's
// folder; a dangling link names the file to create.
QString followLinks(QString path) {
    for (int depth = 0; depth < 5; ++depth) {
        const QFileInfo info(path);
        if (!info.isSymLink())
            break;
        path = info.symLinkTarget();
    }
    return path;
}

bool writeAll(int descriptor, const QByteArray& content) {
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t written =
            ::write(descriptor, content.constData() + done, size_t(content.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

GitConfigLock::GitConfigLock(QString file, QString lockPath, int descriptor,
                             std::unique_ptr<RemovedOnTermination> cleanup)
    : m_file(std::move(file)), m_lockPath(std::move(lockPath)), m_descriptor(descriptor),
      m_cleanup(std::move(cleanup)) {}

GitConfigLock::~GitConfigLock() {
    if (m_descriptor < 0)
        return;
    ::close(m_descriptor);
    // A termination signal may have removed the lock already; the path may be git's own by now.
    if (m_cleanup->claim())
        ::unlink(QFile::encodeName(m_lockPath).constData());
}

QCoro::Task<std::unique_ptr<GitConfigLock>> GitConfigLock::acquire(QString file, Limits limits) {
    const QString target = followLinks(file);
    const QString lockPath = target + QStringLiteral(".lock");
    const QByteArray nativeLock = QFile::encodeName(lockPath);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int descriptor = ::open(nativeLock.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            std::unique_ptr<RemovedOnTermination> cleanup;
            try {
                cleanup = std::make_unique<RemovedOnTermination>(nativeLock);
            } catch (const std::exception& error) {
                ::close(descriptor);
                ::unlink(nativeLock.constData());
                fail(QStringLiteral("Die Git-Konfiguration ") + target +
                     QStringLiteral(" konnte nicht gesperrt werden: ") + QString::fromUtf8(error.what()));
            }
            co_return std::unique_ptr<GitConfigLock>(
                new GitConfigLock(target, lockPath, descriptor, std::move(cleanup)));
        }
        const int error = errno;
        if (error != EEXIST)
            fail(QStringLiteral("Die Git-Konfiguration ") + target +
                 QStringLiteral(" konnte nicht gesperrt werden: ") + systemError(error));
        if (waited.elapsed() >= limits.wait.count())
            fail(
                QStringLiteral("Die Git-Konfiguration ") + target +
                QStringLiteral(" wird gerade von einem anderen Programm geändert (") + lockPath +
                QStringLiteral(" existiert). Läuft keines mehr, lösche diese Datei und versuche es erneut."));
        co_await QCoro::sleepFor(limits.retry);
    }
}

QByteArray GitConfigLock::read() const {
    QFile file(m_file);
    if (!file.exists())
        return {};
    const auto unreadable = [&] {
        fail(QStringLiteral("Die Git-Konfiguration ") + m_file +
             QStringLiteral(" konnte nicht gelesen werden: ") + file.errorString());
    };
    if (!file.open(QIODevice::ReadOnly))
        unreadable();
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        unreadable();
    return content;
}

void GitConfigLock::commit(const QByteArray& content) {
    const QByteArray nativeFile = QFile::encodeName(m_file);
    const auto unwritable = [&](int error) {
        fail(QStringLiteral("Die Git-Konfiguration ") + m_file +
             QStringLiteral(" konnte nicht geschrieben werden: ") + systemError(error));
    };
    // The new file keeps the old one's permissions, as git's own writes do.
    struct stat existing {};
    if (::stat(nativeFile.constData(), &existing) == 0 &&
        ::fchmod(m_descriptor, existing.st_mode & 07777) != 0)
        unwritable(errno);
    if (!writeAll(m_descriptor, content) || ::fsync(m_descriptor) != 0)
        unwritable(errno);
    const int closed = ::close(m_descriptor);
    m_descriptor = -1;
    const QByteArray nativeLock = QFile::encodeName(m_lockPath);
    // Removed by a termination signal meanwhile: what it held is not put in place, and the path
    // is left to whoever holds it now.
    if (!m_cleanup->claim())
        fail(QStringLiteral("Die Git-Konfiguration ") + m_file +
             QStringLiteral(" wurde nicht geschrieben: Das Programm wird beendet."));
    if (closed != 0 || std::rename(nativeLock.constData(), nativeFile.constData()) != 0) {
        const int error = errno;
        ::unlink(nativeLock.constData());
        unwritable(error);
    }
}
