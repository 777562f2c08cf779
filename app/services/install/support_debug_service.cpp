#include "services/install/support_debug_service.h"

#include "core/app_version_info.h"
#include "core/fk_logger.h"
#include "core/sentry_bootstrap.h"
#include "core/sentry_event.h"
#include "services/desktop/native_platform_shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>

namespace {
constexpr int kMaxNameAttempts = 100;

class SentryErrorReporting final : public SupportDebugService::ErrorReporting {
public:
    QCoro::Task<> captureException(std::exception_ptr error, QString message) override {
        return SentryBootstrap::captureException(error, std::move(message), QString());
    }
    QCoro::Task<> captureInstallFailure(QString message, QString report, QString executable) override {
        return SentryBootstrap::captureInstallFailure(std::move(message), std::move(report),
                                                      std::move(executable));
    }
};
} // namespace

SupportDebugService::SupportDebugService(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)) {
    if (!m_deps.clock)
        m_deps.clock = &Clock::system();
    if (!m_deps.versionLabel)
        m_deps.versionLabel = [] { return AppVersionInfo::versionLabel(); };
    if (m_deps.osVersion.isEmpty())
        m_deps.osVersion = QSysInfo::productVersion();
    if (m_deps.localeName.isEmpty())
        m_deps.localeName = QLocale::system().name();
    if (!m_deps.errorReporting) {
        // Stateless, and SentryBootstrap's own state lives as long as the process.
        static SentryErrorReporting sentry;
        m_deps.errorReporting = &sentry;
    }
}

QString SupportDebugService::isoLocal(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

QString SupportDebugService::_supportDirectoryPath() const {
    const QString home = m_deps.paths.home().isEmpty() ? QStringLiteral(".") : m_deps.paths.home();
    return QStringList{home, QStringLiteral(".config"), QStringLiteral("corvana"), QStringLiteral("support")}
        .join(QLatin1Char('/'));
}

QString SupportDebugService::reportFileName(const QString& executable) const {
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    QString id = executable;
    id.replace(unsafe, QStringLiteral("_"));
    QString stamp = isoLocal(m_deps.clock->now());
    stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
    const qsizetype dot = stamp.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        stamp.truncate(dot);
    return QStringLiteral("debug-") + id + QLatin1Char('-') + stamp + QStringLiteral(".txt");
}

QString SupportDebugService::buildDebugReport(const ToolInstallTask& task) const {
    QStringList lines;
    lines << QStringLiteral("Wendmark – Zevurar Debug-Report") << QString(50, QLatin1Char('='))
          << QStringLiteral("Erstellt am: ") + isoLocal(m_deps.clock->now())
          << QStringLiteral("App-Version: ") + m_deps.versionLabel()
          << QStringLiteral("Betriebssystem: ") +
                 (m_deps.host.isMacOs() ? QStringLiteral("macos") : QStringLiteral("linux"))
          << QStringLiteral("OS-Version: ") + m_deps.osVersion
          << QStringLiteral("Locale: ") + m_deps.localeName << QString()
          << QStringLiteral("Tool: ") + task.name() + QStringLiteral(" (") + task.executable() +
                 QLatin1Char(')')
          << QStringLiteral("Status: ") + toolInstallTaskStatusName(task.status())
          << QStringLiteral("Gestartet: ") +
                 (task.startedAt() ? isoLocal(*task.startedAt()) : QStringLiteral("-"))
          << QStringLiteral("Beendet: ") +
                 (task.finishedAt() ? isoLocal(*task.finishedAt()) : QStringLiteral("-"))
          << QString() << QStringLiteral("Installationsprotokoll:") << QString(50, QLatin1Char('-'));
    for (const auto& entry : task.log()) {
        const QString time = isoLocal(entry.time);
        lines << QLatin1Char('[') + time.mid(time.indexOf(QLatin1Char('T')) + 1) + QStringLiteral("] [") +
                     developerToolInstallStateName(entry.state) + QStringLiteral("] ") + entry.message;
    }
    // Installers echo URLs and headers; a token in them must not reach a file or a report.
    return scrubSecrets(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

QCoro::Task<QString> SupportDebugService::writeDebugReport(const ToolInstallTask& task,
                                                           QString report) const {
    const QString folder = _supportDirectoryPath();
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the support folder " + folder.toStdString());
    const QString name = reportFileName(task.executable());
    const QString base = name.left(name.size() - 4);
    const QByteArray bytes = report.toUtf8();
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const QString path = QDir(folder).filePath(
            attempt == 1 ? name
                         : base + QLatin1Char('-') + QString::number(attempt) + QStringLiteral(".txt"));
        QFile file(path);
        // Exclusive create: a report already there is never overwritten.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(path))
                continue;
            throw std::runtime_error("cannot create " + path.toStdString() + ": " +
                                     file.errorString().toStdString());
        }
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            const std::string reason = file.errorString().toStdString();
            file.close();
            file.remove();
            throw std::runtime_error("cannot write " + path.toStdString() + ": " + reason);
        }
        co_return path;
    }
    throw std::runtime_error("no free report name in " + folder.toStdString());
}

QCoro::Task<> SupportDebugService::reportInstallFailure(std::shared_ptr<ToolInstallTask> task) {
    if (!task)
        co_return;
    QString report;
    try {
        report = buildDebugReport(*task);
        std::exception_ptr writeError;
        try {
            const QString path = co_await writeDebugReport(*task, report);
            task->attachDebugReport(path);
        } catch (...) {
            writeError = std::current_exception();
        }
        if (writeError) {
            FkLogger::warning(QStringLiteral("[Support] Debug-Report nicht geschrieben: ") +
                              ErrorDescription::of(writeError).value);
            const QString message = QStringLiteral("Debug-Report für ") + task->name() +
                                    QStringLiteral(" konnte nicht geschrieben werden");
            co_await m_deps.errorReporting->captureException(writeError, message);
        }
        const QString name = task->name();
        const QString executable = task->executable();
        co_await m_deps.errorReporting->captureInstallFailure(name, report, executable);
    } catch (...) {
        FkLogger::warning(QStringLiteral("[Support] Fehlerbericht nicht gesendet: ") +
                          ErrorDescription::of(std::current_exception()).value);
    }
}

QCoro::Task<bool> SupportDebugService::revealInFileManager(QString path) const {
    if (!m_deps.shell || !QFileInfo::exists(path))
        co_return false;
    try {
        const bool shown = co_await m_deps.shell->revealPathInFileManager(path);
        co_return shown;
    } catch (...) {
    }
    co_return false;
}
