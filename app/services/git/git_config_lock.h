#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <memory>

class RemovedOnTermination;

// git's own lock on a configuration file, taken the way git takes it: "<file>.lock" created
// exclusively, the new content written into it and renamed over the file. While it is held git
// refuses to change the file, and while git changes it the lock cannot be had, so neither side
// writes over the other's change. Like git's, the lock goes when SIGTERM or SIGINT ends this
// process while it is held.
class GitConfigLock {
public:
    struct Limits {
        // git holds its lock for a few milliseconds; one held longer is left from a crash.
        std::chrono::milliseconds wait = std::chrono::seconds(2);
        std::chrono::milliseconds retry = std::chrono::milliseconds(15);
    };

    // Takes the lock of `file` (a symbolic link followed, as git does), trying again while
    // another program holds it. Throws std::runtime_error when it is still held after the wait
    // or cannot be made.
    static QCoro::Task<std::unique_ptr<GitConfigLock>> acquire(QString file, Limits limits);

    GitConfigLock(const GitConfigLock&) = delete;
    GitConfigLock& operator=(const GitConfigLock&) = delete;
    // Releases the lock and leaves the file as it was unless `commit` replaced it.
    ~GitConfigLock();

    // The file's bytes, empty when it does not exist. Throws std::runtime_error.
    QByteArray read() const;
    // Puts `content` in place of the file, with the file's permissions, and releases the lock.
    // Throws std::runtime_error; the file then stays as it was.
    void commit(const QByteArray& content);

private:
    GitConfigLock(QString file, QString lockPath, int descriptor,
                  std::unique_ptr<RemovedOnTermination> cleanup);

    QString m_file;
    QString m_lockPath;
    int m_descriptor = -1;
    std::unique_ptr<RemovedOnTermination> m_cleanup;
};
