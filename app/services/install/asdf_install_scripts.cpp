#include "services/install/asdf_install_scripts.h"

#include "services/install/startup_file_script.h"
#include "services/tools/asdf_script_prelude.h"
#include "utils/login_shell.h"
#include "utils/resource_text.h"
#include "utils/shell_quote.h"

#include <QStringList>

namespace {
const QString kRequireAsdf = QStringLiteral("command -v asdf >/dev/null 2>&1 || exit 1");

QString lines(const QStringList& list) { return list.join(QLatin1Char('\n')) + QLatin1Char('\n'); }

// A plug-in is there when `asdf plugin list` has a line that is exactly its name.
QString pluginListed(const QString& plugin) {
    return QStringLiteral("asdf plugin list 2>/dev/null | grep -Fqx -- ") + shellQuote(plugin);
}

QString pluginAddCommand(const QString& plugin, const std::optional<QString>& repositoryUrl) {
    QStringList words{plugin};
    if (repositoryUrl && !repositoryUrl->isEmpty())
        words.append(*repositoryUrl);
    return QStringLiteral("asdf plugin add ") + shellQuoteAll(words);
}

// The block as a here-document with a quoted delimiter: bash takes it byte for byte.
// A block staged only in part (a full disk) must never reach a start-up file.
QString stageBlock(const QString& variable, const QString& block) {
    return QStringLiteral("  if ! cat 2>/dev/null > \"$%1\" <<'CORVANA_ASDF_BLOCK'\n").arg(variable) + block +
           QStringLiteral(
               "\nCORVANA_ASDF_BLOCK\n"
               "  then\n"
               "    echo \"Temporäre Datei für den asdf shims PATH-Eintrag konnte nicht geschrieben "
               "werden.\"\n"
               "    rm -f \"$%1\"\n"
               "    return 1\n"
               "  fi\n")
               .arg(variable);
}
} // namespace

QString AsdfInstallScripts::posixShimsBlock() {
    return kShimsMarker + QStringLiteral("\nexport PATH=\"${ASDF_DATA_DIR:-$HOME/.asdf}/shims:$PATH\"");
}

QString AsdfInstallScripts::fishShimsBlock() {
    return QStringList{kShimsMarker,
                       QStringLiteral("if test -z $ASDF_DATA_DIR"),
                       QStringLiteral("    set _asdf_shims \"$HOME/.asdf/shims\""),
                       QStringLiteral("else"),
                       QStringLiteral("    set _asdf_shims \"$ASDF_DATA_DIR/shims\""),
                       QStringLiteral("end"),
                       QStringLiteral("if not contains $_asdf_shims $PATH"),
                       QStringLiteral("    set -gx --prepend PATH $_asdf_shims"),
                       QStringLiteral("end"),
                       QStringLiteral("set --erase _asdf_shims")}
        .join(QLatin1Char('\n'));
}

QString AsdfInstallScripts::powerShellShimsBlock() {
    return QStringList{
        kShimsMarker,
        QStringLiteral("if ($null -eq $env:ASDF_DATA_DIR -or $env:ASDF_DATA_DIR -eq '') {"),
        QStringLiteral("  if ($env:HOME) { $_asdf_shims = Join-Path $env:HOME '.asdf/shims' }"),
        QStringLiteral("  else { $_asdf_shims = Join-Path $env:USERPROFILE '.asdf\\shims' }"),
        QStringLiteral("} else {"),
        QStringLiteral("  $_asdf_shims = Join-Path $env:ASDF_DATA_DIR 'shims'"),
        QStringLiteral("}"),
        QStringLiteral("$env:PATH = \"$_asdf_shims\" + [IO.Path]::PathSeparator + $env:PATH")}
        .join(QLatin1Char('\n'));
}

QString AsdfInstallScripts::shellPathFunction() {
    // Each placeholder line of the script stands for the block its branch writes.
    QString body = serviceScript(QStringLiteral("install/asdf_shell_path.sh"));
    body.replace(QStringLiteral("__POSIX_SHIMS_BLOCK__\n"),
                 stageBlock(QStringLiteral("block_file"), posixShimsBlock()));
    body.replace(QStringLiteral("__FISH_SHIMS_BLOCK__\n"),
                 stageBlock(QStringLiteral("block_file"), fishShimsBlock()));
    body.replace(QStringLiteral("__POWERSHELL_SHIMS_BLOCK__\n"),
                 stageBlock(QStringLiteral("block_file"), powerShellShimsBlock()));
    return startupFileHelpersScript() + loginShellScript() + body;
}

QString AsdfInstallScripts::ensureShellPathScript() {
    return shellPathFunction() + QStringLiteral("\n_cv_asdf_ensure_shell_path\n");
}

QString AsdfInstallScripts::ensureAsdfScript() {
    return asdfScriptPrelude() + QLatin1Char('\n') + lines({kRequireAsdf, QStringLiteral("asdf --version")}) +
           shellPathFunction() + QStringLiteral("\n_cv_asdf_ensure_shell_path\n");
}

QString AsdfInstallScripts::ensurePluginsScript() {
    QStringList body{kRequireAsdf};
    for (const auto& plugin : {QStringLiteral("nodejs"), QStringLiteral("flutter"), QStringLiteral("java"),
                               QStringLiteral("hugo"), QStringLiteral("python"), QStringLiteral("php")}) {
        body.append(pluginListed(plugin) + QStringLiteral(" || ") +
                    pluginAddCommand(plugin, asdfPluginRepository(plugin)));
    }
    return asdfScriptPrelude() + QLatin1Char('\n') + lines(body);
}

QString AsdfInstallScripts::nodeRuntimeScript() {
    const QString node = QStringLiteral("nodejs ") + shellQuote(kNodeVersion);
    return asdfScriptPrelude() + QLatin1Char('\n') +
           lines(
               {kRequireAsdf, QStringLiteral("_cv_with_asdf_install_lock asdf install ") + node,
                QStringLiteral("asdf set -u ") + node + QStringLiteral(" 2>/dev/null || asdf global ") + node,
                QStringLiteral("asdf reshim nodejs"), QStringLiteral("node --version"),
                QStringLiteral("npm --version")});
}

QString AsdfInstallScripts::addPluginScript(const QString& plugin,
                                            const std::optional<QString>& repositoryUrl) {
    return asdfScriptPrelude() + QLatin1Char('\n') +
           lines({kRequireAsdf,
                  pluginListed(plugin) + QStringLiteral(" || ") + pluginAddCommand(plugin, repositoryUrl),
                  pluginListed(plugin) + QStringLiteral(" || exit 1")});
}

QString AsdfInstallScripts::npmAgentInstallScript(const QString& package) {
    return asdfScriptPrelude() + QLatin1Char('\n') +
           lines({QStringLiteral(
                      "command -v npm >/dev/null 2>&1 || { echo \"npm nicht im PATH (asdf shims fehlen)\"; "
                      "exit 127; }"),
                  QStringLiteral("npm install -g ") + shellQuote(package) +
                      QStringLiteral(" && asdf reshim nodejs")});
}

QString AsdfInstallScripts::javaForAndroidScript() {
    const QString version = shellQuote(kAndroidJavaVersion);
    const QString java = QStringLiteral("java ") + version;
    return asdfScriptPrelude() + QLatin1Char('\n') +
           lines(
               {kRequireAsdf,
                QStringLiteral("if ! asdf list java 2>/dev/null | sed 's/[*[:space:]]//g' | grep -Fqx -- ") +
                    version + QStringLiteral("; then"),
                QStringLiteral("  _cv_with_asdf_install_lock asdf install ") + java, QStringLiteral("fi"),
                QStringLiteral("asdf set -u ") + java + QStringLiteral(" 2>/dev/null || asdf global ") + java,
                QStringLiteral("asdf reshim java || true"), QStringLiteral("java -version")});
}

QString AsdfInstallScripts::removePluginScript(const QString& plugin) {
    const QString name = shellQuote(plugin);
    return asdfLookupScriptPrelude() + QLatin1Char('\n') +
           lines({QStringLiteral(
                      "command -v asdf >/dev/null 2>&1 || { echo \"asdf nicht gefunden\"; exit 1; }"),
                  QStringLiteral("asdf plugin remove ") + name +
                      QStringLiteral(" 2>/dev/null || asdf plugin-remove ") + name});
}

QString AsdfInstallScripts::npmAgentRemoveScript(const QString& package) {
    return asdfLookupScriptPrelude() + QLatin1Char('\n') +
           lines({QStringLiteral("command -v npm >/dev/null 2>&1 || exit 0"),
                  QStringLiteral("npm uninstall -g ") + shellQuote(package) + QStringLiteral(" || true"),
                  QStringLiteral("asdf reshim nodejs 2>/dev/null || true")});
}

QString AsdfInstallScripts::projectVersionsScript(const QList<AsdfToolVersion>& versions) {
    QStringList body{
        asdfScriptPrelude().trimmed(),
        QStringLiteral("command -v asdf >/dev/null 2>&1 || { echo \"ASDF_TOOL_MISSING\"; exit 127; }"),
        QStringLiteral("install_asdf_version() {"),
        QStringLiteral("  plugin=\"$1\""),
        QStringLiteral("  version=\"$2\""),
        QStringLiteral("  repo=\"$3\""),
        QStringLiteral("  echo \"ASDF_TOOL_START|${plugin}|${version}\""),
        QStringLiteral("  if ! asdf plugin list 2>/dev/null | awk '{print $1}' | grep -qx \"$plugin\"; then"),
        QStringLiteral("    if [ -n \"$repo\" ]; then"),
        QStringLiteral(
            "      asdf plugin add \"$plugin\" \"$repo\" || { echo \"ASDF_TOOL_FAIL|${plugin}|${version}\"; "
            "return 1; }"),
        QStringLiteral("    else"),
        QStringLiteral("      asdf plugin add \"$plugin\" || { echo \"ASDF_TOOL_FAIL|${plugin}|${version}\"; "
                       "return 1; }"),
        QStringLiteral("    fi"),
        QStringLiteral("  fi"),
        QStringLiteral("  if asdf where \"$plugin\" \"$version\" >/dev/null 2>&1; then"),
        QStringLiteral("    echo \"ASDF_TOOL_ALREADY|${plugin}|${version}\""),
        QStringLiteral("    return 0"),
        QStringLiteral("  fi"),
        QStringLiteral("  if _cv_with_asdf_install_lock asdf install \"$plugin\" \"$version\"; then"),
        QStringLiteral("    echo \"ASDF_TOOL_DONE|${plugin}|${version}\""),
        QStringLiteral("    return 0"),
        QStringLiteral("  fi"),
        QStringLiteral("  echo \"ASDF_TOOL_FAIL|${plugin}|${version}\""),
        QStringLiteral("  return 1"),
        QStringLiteral("}"),
        QStringLiteral("failed=0"),
        QString(),
    };
    for (const auto& entry : versions) {
        body.append(QStringLiteral("install_asdf_version ") +
                    shellQuoteAll({entry.plugin, entry.version,
                                   asdfPluginRepository(entry.plugin).value_or(QString())}) +
                    QStringLiteral(" || failed=1"));
    }
    body << QStringLiteral("asdf reshim >/dev/null 2>&1 || true") << QStringLiteral("exit \"$failed\"");
    return lines(body);
}
