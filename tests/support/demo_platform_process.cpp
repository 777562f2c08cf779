#include "demo_platform_process.h"

#include "support/test_time.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QTimer>

DemoPlatformProcess::DemoPlatformProcess(QString executable) : m_executable(std::move(executable)) {
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

QUrl DemoPlatformProcess::url(const QString& path) const {
    QUrl url = baseUrl();
    url.setPath(path);
    return url;
}

namespace {

// Lets the event loop run for a moment. The child's output and exit arrive as signals; a
// short poll keeps the waits here simple and each one bounded.
QCoro::Task<> pause(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

} // namespace

QCoro::Task<bool> DemoPlatformProcess::start(QStringList extraArguments, std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(scaled(limit));
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0")};
    arguments += extraArguments;
    m_process.start(m_executable, arguments);
    QByteArray pending;
    while (!deadline.hasExpired()) {
        pending += m_process.readAllStandardOutput();
        qsizetype newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(newline)).trimmed();
            pending.remove(0, newline + 1);
            m_output += line + u'\n';
            if (line == QLatin1String("ready"))
                co_return !baseUrl().isEmpty();
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0)
                m_values.insert(line.left(eq), line.mid(eq + 1));
        }
        if (m_process.state() == QProcess::NotRunning && m_process.bytesAvailable() == 0) {
            m_output += QString::fromUtf8(m_process.readAllStandardError());
            co_return false;
        }
        co_await pause(std::chrono::milliseconds(20));
    }
    co_return false;
}

QCoro::Task<> DemoPlatformProcess::stop(std::chrono::milliseconds limit) {
    if (m_process.state() == QProcess::NotRunning)
        co_return;
    m_process.terminate();
    QDeadlineTimer deadline(scaled(limit));
    while (m_process.state() != QProcess::NotRunning && !deadline.hasExpired())
        co_await pause(std::chrono::milliseconds(20));
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        deadline.setRemainingTime(scaled(limit));
        while (m_process.state() != QProcess::NotRunning && !deadline.hasExpired())
            co_await pause(std::chrono::milliseconds(20));
    }
}
