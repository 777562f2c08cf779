#include "services/tools/asdf_shell_config.h"

#include "utils/login_shell.h"

#include <QFile>
#include <QFileInfo>

namespace {
QString joinHome(const QString& home, const QString& relative) {
    QString base = home;
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/') + relative;
}
} // namespace

QString textForm(AsdfManagedShell shell) {
    switch (shell) {
    case AsdfManagedShell::bash:
        return QStringLiteral("AsdfManagedShell.bash");
    case AsdfManagedShell::zsh:
        return QStringLiteral("AsdfManagedShell.zsh");
    case AsdfManagedShell::fish:
        return QStringLiteral("AsdfManagedShell.fish");
    case AsdfManagedShell::powershell:
        return QStringLiteral("AsdfManagedShell.powershell");
    case AsdfManagedShell::posix:
        break;
    }
    return QStringLiteral("AsdfManagedShell.posix");
}

AsdfManagedShell detectAsdfManagedShell(const std::optional<QString>& shellPath) {
    // The same rule as the PATH steps', so the check reads the files a step wrote.
    const QString kind = loginShellKind(shellPath);
    if (kind == QLatin1String("zsh"))
        return AsdfManagedShell::zsh;
    if (kind == QLatin1String("fish"))
        return AsdfManagedShell::fish;
    if (kind == QLatin1String("powershell"))
        return AsdfManagedShell::powershell;
    if (kind == QLatin1String("bash"))
        return AsdfManagedShell::bash;
    return AsdfManagedShell::posix;
}

QStringList asdfShellRcAbsolutePaths(const QString& home, AsdfManagedShell shell) {
    QStringList relative;
    switch (shell) {
    case AsdfManagedShell::bash:
        relative = {QStringLiteral(".bash_profile"), QStringLiteral(".bashrc")};
        break;
    case AsdfManagedShell::zsh:
        relative = {QStringLiteral(".zshrc")};
        break;
    case AsdfManagedShell::fish:
        relative = {QStringLiteral(".config/fish/config.fish")};
        break;
    case AsdfManagedShell::powershell:
        relative = {QStringLiteral(".config/powershell/profile.ps1")};
        break;
    case AsdfManagedShell::posix:
        relative = {QStringLiteral(".profile")};
        break;
    }
    QStringList paths;
    for (const auto& file : std::as_const(relative))
        paths.append(joinHome(home, file));
    return paths;
}

bool asdfShimsPathIsConfigured(const QString& fileText) {
    static const QStringList markers{
        QStringLiteral("# asdf shims (Corvana)"),
        QStringLiteral("${ASDF_DATA_DIR:-$HOME/.asdf}/shims"),
        QStringLiteral(".asdf/shims"),
        QStringLiteral("$ASDF_DATA_DIR/shims"),
        QStringLiteral("$HOME/.asdf/shims"),
        QStringLiteral("${env:HOME}/.asdf/shims"),
    };
    for (const auto& marker : markers)
        if (fileText.contains(marker))
            return true;
    return false;
}

bool defaultShellRcMatches(const QString& home, const std::optional<QString>& shellPath,
                           const std::function<bool(const QString& fileText)>& configured) {
    for (const QString& path : asdfShellRcAbsolutePaths(home, detectAsdfManagedShell(shellPath))) {
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
            continue;
        if (configured(QString::fromUtf8(file.readAll())))
            return true;
    }
    return false;
}
