#include "services/install/code_server_install_script.h"

#include "utils/compile_time_env.h"
#include "utils/resource_text.h"
#include "utils/shell_quote.h"

CodeServerDownload CodeServerDownload::fromBuildSettings() {
    const auto setting = [](const char* name) {
        return CompileTimeEnv::buildSetting(QString::fromLatin1(name));
    };
    return {setting("CODE_SERVER_DOWNLOAD_BASE_URL"),  setting("CODE_SERVER_VERSION"),
            setting("CODE_SERVER_SHA256_MACOS_ARM64"), setting("CODE_SERVER_SHA256_MACOS_AMD64"),
            setting("CODE_SERVER_SHA256_LINUX_AMD64"), setting("CODE_SERVER_SHA256_LINUX_ARM64")};
}

QString codeServerInstallScript(const CodeServerDownload& download, const QString& localBinPathFunctions) {
    QString base = download.baseUrl.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString script = localBinPathFunctions.trimmed();
    if (script.isEmpty())
        script = QStringLiteral("_unix_ensure_local_bin_in_path() { :; }");
    script += QStringLiteral("\nset -e\n_unix_ensure_local_bin_in_path\n");
    script += QStringLiteral("CODE_SERVER_BASE_URL=") + shellQuote(base) + QLatin1Char('\n');
    script += QStringLiteral("CODE_SERVER_VERSION=") + shellQuote(download.version) + QLatin1Char('\n');
    script += QStringLiteral("CODE_SERVER_SHA256_MACOS_ARM64=") + shellQuote(download.sha256MacOsArm64) +
              QLatin1Char('\n');
    script += QStringLiteral("CODE_SERVER_SHA256_MACOS_AMD64=") + shellQuote(download.sha256MacOsAmd64) +
              QLatin1Char('\n');
    script += QStringLiteral("CODE_SERVER_SHA256_LINUX_AMD64=") + shellQuote(download.sha256LinuxAmd64) +
              QLatin1Char('\n');
    script += QStringLiteral("CODE_SERVER_SHA256_LINUX_ARM64=") + shellQuote(download.sha256LinuxArm64) +
              QLatin1Char('\n');
    script += serviceScript(QStringLiteral("install/code_server_install.sh"));
    return script.trimmed();
}
