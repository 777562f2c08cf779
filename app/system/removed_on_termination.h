#pragma once

#include <QByteArray>

// A file this process must not leave behind when SIGTERM or SIGINT ends it, such as a lock that
// would refuse every later writer: the signal removes it, as git removes its own locks, and then
// the signal goes on as it would have: to the handler installed before (the app's clean quit),
// or, without one, the process ends by the signal. The handler does only async-signal-safe work
// (an atomic exchange and unlink of a path prepared here).
class RemovedOnTermination {
public:
    // Registers `nativePath`, which this process has just created. Throws std::runtime_error
    // when too many files are registered at once.
    explicit RemovedOnTermination(const QByteArray& nativePath);
    // Forgets the file and leaves it as it is.
    ~RemovedOnTermination();

    RemovedOnTermination(const RemovedOnTermination&) = delete;
    RemovedOnTermination& operator=(const RemovedOnTermination&) = delete;

    // Takes the file back from the signal: true while the signal had not removed it, and from
    // then on the signal leaves it to its owner (to rename or remove). False once a signal has
    // removed it: the path may name another program's file by now, which must not be touched.
    bool claim();

private:
    int m_slot = -1;
};
