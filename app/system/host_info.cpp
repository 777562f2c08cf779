#include "system/host_info.h"

#include <QHostInfo>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

QString HostInfo::userName() const {
    QString name = environment.value(QStringLiteral("USER"));
    if (name.isEmpty())
        name = environment.value(QStringLiteral("USERNAME"));
    return name;
}

QString HostInfo::architectureKey(const QString& processorName) {
    const QString name = processorName.trimmed().toLower();
    if (name == QLatin1String("x86_64") || name == QLatin1String("amd64") || name == QLatin1String("x64"))
        return QStringLiteral("x64");
    if (name == QLatin1String("arm64") || name == QLatin1String("aarch64"))
        return QStringLiteral("arm64");
    return {};
}

HostInfo HostInfo::current() {
    HostInfo info;
#ifdef Q_OS_MACOS
    info.platform = HostPlatform::macos;
#else
    info.platform = HostPlatform::linux;
#endif
    info.architecture = architectureKey(QSysInfo::currentCpuArchitecture());
    info.localHostName = QHostInfo::localHostName();
    info.environment = QProcessEnvironment::systemEnvironment();
    if (const passwd* account = getpwuid(getuid()); account && account->pw_shell)
        info.accountShell = QString::fromLocal8Bit(account->pw_shell);
    return info;
}
