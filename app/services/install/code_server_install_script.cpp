#include "services/install/code_server_install_script.h"

#include "utils/compile_time_env.h"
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
    script += QStringLiteral(R"BASH(mkdir -p "$HOME/.local/bin" "$HOME/.local/lib"
case "$(uname -s)/$(uname -m)" in
  Darwin/arm64) platform="macos-arm64"; expected="$CODE_SERVER_SHA256_MACOS_ARM64" ;;
  Darwin/x86_64) platform="macos-amd64"; expected="$CODE_SERVER_SHA256_MACOS_AMD64" ;;
  Linux/x86_64|Linux/amd64) platform="linux-amd64"; expected="$CODE_SERVER_SHA256_LINUX_AMD64" ;;
  Linux/aarch64|Linux/arm64) platform="linux-arm64"; expected="$CODE_SERVER_SHA256_LINUX_ARM64" ;;
  *) echo "Nicht unterstützte Plattform: $(uname -s)/$(uname -m)"; exit 1 ;;
esac
if [ -z "$CODE_SERVER_VERSION" ] || [ -z "$expected" ]; then
  echo "Für code-server ${CODE_SERVER_VERSION} (${platform}) ist keine Prüfsumme hinterlegt."
  exit 1
fi
name="code-server-${CODE_SERVER_VERSION}-${platform}"
work_dir="$(mktemp -d)"
trap 'rm -rf "$work_dir"' EXIT
echo "Lade code-server ${CODE_SERVER_VERSION} (${platform})..."
curl -fsSL --proto '=https' --proto-redir '=https' -o "$work_dir/$name.tar.gz" "$CODE_SERVER_BASE_URL/v$CODE_SERVER_VERSION/$name.tar.gz"
if command -v shasum >/dev/null 2>&1; then
  actual="$(shasum -a 256 "$work_dir/$name.tar.gz" | awk '{print $1}')"
else
  actual="$(sha256sum "$work_dir/$name.tar.gz" | awk '{print $1}')"
fi
if [ "$actual" != "$expected" ]; then
  echo "Prüfsumme von code-server stimmt nicht (erwartet $expected, erhalten $actual)."
  exit 1
fi
tar -xzf "$work_dir/$name.tar.gz" -C "$work_dir"
target="$HOME/.local/lib/code-server-${CODE_SERVER_VERSION}"
rm -rf "$target"
mv "$work_dir/$name" "$target"
ln -sfn "$target/bin/code-server" "$HOME/.local/bin/code-server"
export PATH="$HOME/.local/bin:$PATH"
code-server --version
)BASH");
    return script.trimmed();
}
