#include "services/tools/asdf_script_prelude.h"

#include <QStringList>

namespace {
QString preludeLines(bool installAsdf) {
    QStringList lines{
        QStringLiteral("export ASDF_DATA_DIR=\"${ASDF_DATA_DIR:-$HOME/.asdf}\""),
        QStringLiteral("export PATH=\"$ASDF_DATA_DIR/bin:$ASDF_DATA_DIR/shims:$PATH\""),
        homebrewShellEnvironmentLine(),
        QString(),
        QStringLiteral("_cv_with_asdf_install_lock() {"),
        QStringLiteral("  local lock_dir=\"${XDG_CACHE_HOME:-$HOME/.cache}/corvana\""),
        QStringLiteral("  mkdir -p \"$lock_dir\""),
        QStringLiteral("  if command -v flock >/dev/null 2>&1; then"),
        QStringLiteral("    flock \"$lock_dir/asdf-install.lock\" \"$@\""),
        QStringLiteral("  else"),
        QStringLiteral("    \"$@\""),
        QStringLiteral("  fi"),
        QStringLiteral("}"),
        QString(),
    };
    if (installAsdf)
        lines.append(QStringLiteral("command -v asdf >/dev/null 2>&1 || brew install asdf"));
    lines << QStringLiteral("ASDF_PREFIX=\"$(brew --prefix asdf 2>/dev/null || true)\"")
          << QStringLiteral("if [ -n \"$ASDF_PREFIX\" ]; then")
          << QStringLiteral("  export PATH=\"$ASDF_PREFIX/libexec/bin:$PATH\"") << QStringLiteral("fi");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
} // namespace

QString homebrewShellEnvironmentLine() {
    return QStringLiteral(
        "eval \"$(/opt/homebrew/bin/brew shellenv 2>/dev/null || /usr/local/bin/brew shellenv "
        "2>/dev/null || /home/linuxbrew/.linuxbrew/bin/brew shellenv 2>/dev/null || "
        "$HOME/.linuxbrew/bin/brew shellenv 2>/dev/null)\"");
}

QString asdfScriptPrelude() {
    static const QString prelude = preludeLines(true);
    return prelude;
}

QString asdfLookupScriptPrelude() {
    static const QString prelude = preludeLines(false);
    return prelude;
}

const QMap<QString, QString>& asdfPluginRepositories() {
    static const QMap<QString, QString> repositories{
        {QStringLiteral("flutter"), QStringLiteral("https://github.com/asdf-community/asdf-flutter.git")},
        {QStringLiteral("golang"), QStringLiteral("https://github.com/asdf-community/asdf-golang.git")},
        {QStringLiteral("java"), QStringLiteral("https://github.com/halcyon/asdf-java.git")},
        {QStringLiteral("nodejs"), QStringLiteral("https://github.com/asdf-vm/asdf-nodejs.git")},
        {QStringLiteral("php"), QStringLiteral("https://github.com/asdf-community/asdf-php.git")},
        {QStringLiteral("python"), QStringLiteral("https://github.com/asdf-community/asdf-python.git")},
        {QStringLiteral("ruby"), QStringLiteral("https://github.com/asdf-vm/asdf-ruby.git")},
    };
    return repositories;
}

std::optional<QString> asdfPluginRepository(const QString& plugin) {
    const auto found = asdfPluginRepositories().constFind(plugin);
    if (found == asdfPluginRepositories().constEnd())
        return std::nullopt;
    return *found;
}
