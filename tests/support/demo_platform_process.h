#pragma once

#include <QCoroTask>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QUrl>
#include <chrono>

// Runs the demo platform program as a child process on a free loopback port and reads the
// addresses it prints. The child is killed when this object goes away.
class DemoPlatformProcess {
public:
    explicit DemoPlatformProcess(QString executable);

    // True once the program printed its addresses and "ready" within the limit.
    QCoro::Task<bool> start(QStringList extraArguments = {},
                            std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Terminates the program and waits for it, at most `limit`, then kills it.
    QCoro::Task<> stop(std::chrono::milliseconds limit = std::chrono::seconds(5));

    QUrl baseUrl() const { return QUrl(value(QStringLiteral("BASE_URL"))); }
    QUrl url(const QString& path) const;
    // A "KEY=value" line the program printed.
    QString value(const QString& key) const { return m_values.value(key); }
    QString output() const { return m_output; }
    QProcess& process() { return m_process; }

private:
    QString m_executable;
    QProcess m_process;
    QMap<QString, QString> m_values;
    QString m_output;
};
