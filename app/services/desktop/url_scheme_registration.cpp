#include "services/desktop/url_scheme_registration.h"

#include "core/fk_logger.h"
#include "system/process_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
// One argument of an Exec line: quoted when it holds anything the desktop's command-line
// splitting treats specially, then escaped once more as a string value of the entry.
QString execArgument(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool needsQuotes =
        std::any_of(argument.cbegin(), argument.cend(), [](QChar c) { return reserved.contains(c); });
    QString quoted = argument;
    if (needsQuotes) {
        QString inner;
        for (const QChar c : argument) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\'))
                inner += QLatin1Char('\\');
            inner += c;
        }
        quoted = QLatin1Char('"') + inner + QLatin1Char('"');
    }
    quoted.replace(QLatin1Char('%'), QLatin1String("%%"));
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return quoted;
}
} // namespace

UrlSchemeRegistration::UrlSchemeRegistration(const ProcessRunner* runner, HostInfo host, SystemPaths paths,
                                             Limits limits)
    : m_runner(runner), m_host(std::move(host)), m_paths(std::move(paths)), m_limits(limits) {}

QString UrlSchemeRegistration::desktopEntryPath() const {
    QString dataHome = m_host.environment.value(QStringLiteral("XDG_DATA_HOME"));
    if (!QDir::isAbsolutePath(dataHome))
        dataHome = m_paths.inHome(QStringLiteral(".local/share"));
    return QDir(dataHome).filePath(QStringLiteral("applications/") + QString::fromLatin1(desktopFileName));
}

QString UrlSchemeRegistration::desktopEntry(const QString& executablePath) {
    if (!QDir::isAbsolutePath(executablePath) || executablePath.contains(QLatin1Char('\n')) ||
        executablePath.contains(QLatin1Char('\r')))
        return {};
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Wendmark Zevurar\n"
                          "Exec=%1 %u\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "MimeType=x-scheme-handler/wendmark;x-scheme-handler/corvana;\n")
        .arg(execArgument(executablePath));
}

QCoro::Task<bool> UrlSchemeRegistration::install(QString executablePath) {
    if (m_host.isMacOs())
        co_return true;
    const QString entry = desktopEntry(executablePath);
    if (entry.isEmpty()) {
        FkLogger::warning(QStringLiteral("[DeepLink] The program path cannot go into a desktop entry"));
        co_return false;
    }
    const QString path = desktopEntryPath();
    if (!QDir::isAbsolutePath(path)) {
        // Without HOME the entry would land in whatever folder the app was started from.
        FkLogger::warning(QStringLiteral("[DeepLink] No home folder for the desktop entry"));
        co_return false;
    }
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == entry.toUtf8())
        co_return true;
    existing.close();

    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        FkLogger::warning(QStringLiteral("[DeepLink] Cannot create the folder of the desktop entry"));
        co_return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit()) {
        FkLogger::warning(QStringLiteral("[DeepLink] Cannot write the desktop entry: ") + file.errorString());
        co_return false;
    }

    // Without xdg-mime the entry still serves desktops that read the types themselves.
    if (ProcessRunner::findExecutable(QStringLiteral("xdg-mime"), m_runner->baseEnvironment()).isEmpty())
        co_return true;
    ProcessRequest request;
    request.program = QStringLiteral("xdg-mime");
    request.arguments = {QStringLiteral("default"), QString::fromLatin1(desktopFileName),
                         QStringLiteral("x-scheme-handler/wendmark"),
                         QStringLiteral("x-scheme-handler/corvana")};
    request.timeout = m_limits.xdgMime;
    const ProcessResult result = co_await m_runner->run(request);
    if (!result.ok())
        FkLogger::warning(QStringLiteral("[DeepLink] xdg-mime did not take the link schemes (exit %1)")
                              .arg(result.exitCode));
    co_return true;
}
