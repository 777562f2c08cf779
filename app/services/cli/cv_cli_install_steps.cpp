#include "services/cli/cv_cli_install_steps.h"

#include "utils/login_shell.h"
#include "utils/shell_quote.h"

namespace {
// Writes the PATH block into the start-up files of the user's login shell. Every command is
// guarded, so the function also behaves under the install script's exit-on-error.
const char* const kShellPathFunction = R"CVSH(_cv_cli_ensure_shell_path() {
  local login_shell="${SHELL:-}"
  local user_name
  user_name="$(id -un 2>/dev/null || printf '%s' "${USER:-}")"
  if [ -z "$login_shell" ] && command -v getent >/dev/null 2>&1; then
    login_shell="$(getent passwd "$user_name" 2>/dev/null | awk -F: '{print $NF}' || true)"
  fi
  if [ -z "$login_shell" ] && [ -r /etc/passwd ]; then
    login_shell="$(awk -F: -v user="$user_name" '$1 == user {print $NF}' /etc/passwd 2>/dev/null || true)"
  fi
  local shell_name shell_kind
  shell_name="$(_cv_login_shell_name "$login_shell")"
  shell_kind="$(_cv_login_shell_kind "$login_shell")"

  local cv_dir=""
  case "$(uname -s 2>/dev/null || true)" in
    MINGW*|MSYS*|CYGWIN*)
      cv_dir="${LOCALAPPDATA:-$HOME/AppData/Local}/cv-cli"
      if command -v cygpath >/dev/null 2>&1; then
        cv_dir="$(cygpath -u "$cv_dir" 2>/dev/null || printf '%s' "$cv_dir")"
      fi
      ;;
  esac

  _cv_cli_block_file="$(mktemp 2>/dev/null || true)"
  if [ -z "$_cv_cli_block_file" ]; then
    echo "Temporäre Datei für den cv CLI PATH-Eintrag konnte nicht angelegt werden."
    return 1
  fi

  _cv_cli_write_block() {
    if [ -n "$cv_dir" ]; then
      case "$1" in
        fish)
          printf '%s\n' '# cv CLI (Corvana)' "if not contains \"$cv_dir\" \$PATH" "    set -gx --prepend PATH \"$cv_dir\"" 'end' ;;
        powershell)
          printf '%s\n' '# cv CLI (Corvana)' "\$cvCliDir = \"$cv_dir\"" '$env:PATH = "$cvCliDir" + [IO.Path]::PathSeparator + $env:PATH' ;;
        *)
          printf '%s\n' '# cv CLI (Corvana)' "export PATH=\"$cv_dir:\$PATH\"" ;;
      esac
      return 0
    fi
    case "$1" in
      fish)
        cat <<'CV_CLI_BLOCK'
# cv CLI (Corvana)
if not contains "$HOME/.local/bin" $PATH
    set -gx --prepend PATH "$HOME/.local/bin"
end
CV_CLI_BLOCK
        ;;
      powershell)
        cat <<'CV_CLI_BLOCK'
# cv CLI (Corvana)
$cvCliDir = Join-Path $HOME '.local/bin'
$env:PATH = "$cvCliDir" + [IO.Path]::PathSeparator + $env:PATH
CV_CLI_BLOCK
        ;;
      *)
        cat <<'CV_CLI_BLOCK'
# cv CLI (Corvana)
export PATH="$HOME/.local/bin:$PATH"
CV_CLI_BLOCK
        ;;
    esac
  }

  _cv_cli_file_has_path() {
    [ -f "$1" ] || return 1
    if [ -n "$cv_dir" ]; then
      grep -qF -e '# cv CLI (Corvana)' -e '# added by Corvana local client' -e '/cv-cli' -e '\cv-cli' "$1" 2>/dev/null
    else
      grep -qF -e '# cv CLI (Corvana)' -e '# added by Corvana local client' -e '.local/bin' "$1" 2>/dev/null
    fi
  }

  _cv_cli_append_block() {
    local file="$1"
    if ! mkdir -p "$(dirname "$file")" 2>/dev/null || ! touch "$file" 2>/dev/null; then
      echo "cv CLI PATH konnte nicht in $file eingetragen werden."
      return 1
    fi
    if _cv_cli_file_has_path "$file"; then
      echo "cv CLI PATH bereits in $file"
      return 0
    fi
    if { printf '\n'; cat "$_cv_cli_block_file"; printf '\n'; } >>"$file"; then
      echo "cv CLI PATH in $file eingetragen"
      return 0
    fi
    echo "cv CLI PATH konnte nicht in $file eingetragen werden."
    return 1
  }

  local status=0
  case "$shell_kind" in
    zsh)
      echo "Standard-Shell: zsh — trage cv CLI in ~/.zshrc ein"
      _cv_cli_write_block posix >"$_cv_cli_block_file" || status=1
      _cv_cli_append_block "$HOME/.zshrc" || status=1
      ;;
    fish)
      echo "Standard-Shell: fish — trage cv CLI in config.fish ein"
      _cv_cli_write_block fish >"$_cv_cli_block_file" || status=1
      _cv_cli_append_block "$HOME/.config/fish/config.fish" || status=1
      ;;
    powershell)
      echo "Standard-Shell: PowerShell — trage cv CLI in profile.ps1 ein"
      _cv_cli_write_block powershell >"$_cv_cli_block_file" || status=1
      _cv_cli_append_block "$HOME/.config/powershell/profile.ps1" || status=1
      ;;
    bash)
      echo "Standard-Shell: bash — trage cv CLI in ~/.bash_profile und ~/.bashrc ein"
      _cv_cli_write_block posix >"$_cv_cli_block_file" || status=1
      _cv_cli_append_block "$HOME/.bash_profile" || status=1
      _cv_cli_append_block "$HOME/.bashrc" || status=1
      ;;
    *)
      echo "Standard-Shell: ${shell_name:-posix} — trage cv CLI in ~/.profile ein"
      _cv_cli_write_block posix >"$_cv_cli_block_file" || status=1
      _cv_cli_append_block "$HOME/.profile" || status=1
      ;;
  esac
  rm -f "$_cv_cli_block_file"
  _cv_cli_block_file=""
  return "$status"
}

_unix_ensure_local_bin_in_path() {
  _cv_cli_ensure_shell_path
})CVSH";

// Reads the manifest: the download address of this platform (pinned to the announced version
// where it points at "latest"), its digest when the manifest gives one, and whether the
// address may be used at all.
const char* const kManifestProgram = R"CVPY(import json, re, sys
from urllib.parse import urlsplit

manifest_path, platform_key, allowed_hosts, allow_loopback_http = sys.argv[1:5]
with open(manifest_path, encoding="utf-8") as handle:
    manifest = json.load(handle)
if not isinstance(manifest, dict):
    manifest = {}

def text(value):
    return value.strip() if isinstance(value, str) else ""

def build_text(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        return str(int(value)) if value.is_integer() else str(value)
    return text(value)

downloads = manifest.get("downloads")
entry = downloads.get(platform_key) if isinstance(downloads, dict) else None
url = ""
digest = ""
if isinstance(entry, str):
    url = entry.strip()
elif isinstance(entry, dict):
    url = text(entry.get("url"))
    digest = text(entry.get("sha256"))

label = text(manifest.get("version_label"))
if not label:
    version = text(manifest.get("version"))
    build = build_text(manifest.get("build"))
    label = version + "-" + build if version and build and build != "0" else version
if url and label and "/latest/" in url:
    url = url.replace("/latest/", "/" + label + "/", 1)

if digest:
    digest = digest.lower()
    if digest.startswith("sha256:"):
        digest = digest[7:]
    if not re.fullmatch(r"[0-9a-f]{64}", digest):
        digest = "invalid"

allowed = False
if url and not any(ord(c) < 33 or ord(c) == 127 for c in url):
    parts = urlsplit(url)
    host = (parts.hostname or "").lower()
    loopback = host == "localhost" or host == "::1" or host.startswith("127.")
    scheme = parts.scheme.lower()
    if host in allowed_hosts.split() and parts.username is None:
        allowed = scheme == "https" or (scheme == "http" and allow_loopback_http == "1" and loopback)
url = "".join(c if ord(c) >= 32 and ord(c) != 127 else "?" for c in url)
print(url)
print(digest)
print("1" if allowed else "0")
)CVPY";

// Exit status 0 when the second address has the first one's scheme, host and port and no user
// information. Single quotes never occur in it: it goes into the script between them.
const char* const kSameOriginProgram = R"CVPY(import sys
from urllib.parse import urlsplit
def origin(address):
    parts = urlsplit(address)
    scheme = parts.scheme.lower()
    port = parts.port or {"http": 80, "https": 443}.get(scheme)
    return scheme, (parts.hostname or "").lower(), port, parts.username is None
try:
    before, after = origin(sys.argv[1]), origin(sys.argv[2])
except ValueError:
    sys.exit(1)
sys.exit(0 if after[1] and after[3] and before[:3] == after[:3] else 1)
)CVPY";

const char* const kInstallFunction = R"CVSH(_unix_install_cv_cli() {
  set -e
  CV_CLI_DIR="${HOME}/.local/bin"
  mkdir -p "$CV_CLI_DIR"
  MANIFEST_URL=__CV_CLI_MANIFEST_URL__
  CV_CLI_ALLOWED_HOSTS=__CV_CLI_ALLOWED_HOSTS__
  CV_CLI_ALLOW_LOOPBACK_HTTP=__CV_CLI_ALLOW_LOOPBACK_HTTP__
  CV_CLI_STAGED=""
  CV_CLI_TMP="$(mktemp -d)"
  trap 'rm -rf "$CV_CLI_TMP"; [ -z "$CV_CLI_STAGED" ] || rm -f "$CV_CLI_STAGED"; [ -z "${_cv_cli_block_file:-}" ] || rm -f "$_cv_cli_block_file"' EXIT

  local protocols="=https"
  if [ "$CV_CLI_ALLOW_LOOPBACK_HTTP" = "1" ]; then
    protocols="=http,https"
  fi
  curl --fail --silent --show-error --location --proto "$protocols" --proto-redir "=https" \
    -o "$CV_CLI_TMP/manifest.json" "$MANIFEST_URL"

  local os arch platform_key
  os="$(uname -s)"
  arch="$(uname -m)"
  case "$os/$arch" in
    Darwin/arm64) platform_key="darwin_arm64" ;;
    Darwin/x86_64) platform_key="darwin_amd64" ;;
    Linux/x86_64|Linux/amd64) platform_key="linux_amd64" ;;
    Linux/aarch64|Linux/arm64) platform_key="linux_arm64" ;;
    *)
      echo "Nicht unterstützte Plattform: ${os}/${arch}"
      exit 1
      ;;
  esac

  local download_info download_url download_sha256 download_allowed
  download_info="$(python3 - "$CV_CLI_TMP/manifest.json" "$platform_key" "$CV_CLI_ALLOWED_HOSTS" "$CV_CLI_ALLOW_LOOPBACK_HTTP" <<'CV_CLI_PY'
__CV_CLI_MANIFEST_PROGRAM__
CV_CLI_PY
)"
  download_url="$(printf '%s\n' "$download_info" | sed -n 1p)"
  download_sha256="$(printf '%s\n' "$download_info" | sed -n 2p)"
  download_allowed="$(printf '%s\n' "$download_info" | sed -n 3p)"
  if [ -z "$download_url" ]; then
    echo "Download-URL für ${platform_key} nicht gefunden."
    exit 1
  fi
  if [ "$download_allowed" != "1" ]; then
    echo "Download-URL ${download_url} abgelehnt: nur HTTPS vom Manifest- oder Homepage-Host ist erlaubt."
    exit 1
  fi

  echo "Lade wk CLI von ${download_url} ..."
  if [ -n "$download_sha256" ]; then
    curl --fail --silent --show-error --location --proto "$protocols" --proto-redir "=https" \
      -o "$CV_CLI_TMP/cv" "$download_url"
  else
    # Nothing vouches for the file but the host it comes from: redirects are followed by hand,
    # and only within the address's own scheme, host and port.
    local fetch_url="$download_url" fetch_answer fetch_status fetch_next fetch_hops=0
    while :; do
      fetch_answer="$(curl --fail --silent --show-error --proto "$protocols" \
        -w '%{http_code}\n%{redirect_url}' -o "$CV_CLI_TMP/cv" "$fetch_url")"
      fetch_status="$(printf '%s\n' "$fetch_answer" | sed -n 1p)"
      fetch_next="$(printf '%s\n' "$fetch_answer" | sed -n 2p)"
      case "$fetch_status" in
        2??) break ;;
        3??) ;;
        *)
          echo "Download der wk CLI fehlgeschlagen (HTTP ${fetch_status}): ${fetch_url}"
          exit 1
          ;;
      esac
      if [ -z "$fetch_next" ] || [ "$fetch_hops" -ge 10 ]; then
        echo "Download der wk CLI fehlgeschlagen: zu viele oder leere Weiterleitungen."
        exit 1
      fi
      if ! python3 -c '__CV_CLI_SAME_ORIGIN_PROGRAM__' "$fetch_url" "$fetch_next"; then
        echo "Download abgelehnt: Ohne Prüfsumme im Manifest folgt der Download keiner Weiterleitung auf einen anderen Host (${fetch_url} nach ${fetch_next})."
        exit 1
      fi
      fetch_url="$fetch_next"
      fetch_hops=$((fetch_hops + 1))
    done
  fi

  if [ ! -s "$CV_CLI_TMP/cv" ]; then
    rm -f "$CV_CLI_TMP/cv"
    echo "Die heruntergeladene wk CLI ist leer und wurde verworfen."
    exit 1
  fi
  if [ -n "$download_sha256" ]; then
    local actual_sha256
    actual_sha256="$(python3 -c 'import hashlib, sys; print(hashlib.sha256(open(sys.argv[1], "rb").read()).hexdigest())' "$CV_CLI_TMP/cv")"
    if [ "$actual_sha256" != "$download_sha256" ]; then
      rm -f "$CV_CLI_TMP/cv"
      echo "Prüfsumme der wk CLI stimmt nicht (erwartet ${download_sha256}, erhalten ${actual_sha256}). Der Download wurde verworfen."
      exit 1
    fi
  fi

  CV_CLI_STAGED="$(mktemp "$CV_CLI_DIR/.wk.XXXXXX")"
  cp "$CV_CLI_TMP/cv" "$CV_CLI_STAGED"
  chmod 755 "$CV_CLI_STAGED"
  if [ "$os" = "Darwin" ]; then
    xattr -cr "$CV_CLI_STAGED" 2>/dev/null || true
    if ! command -v codesign >/dev/null 2>&1; then
      echo "codesign nicht gefunden. wk CLI kann auf macOS nicht ausgeführt werden."
      exit 1
    fi
    codesign --force --sign - --timestamp=none "$CV_CLI_STAGED"
  fi

  mv -f "$CV_CLI_STAGED" "$CV_CLI_DIR/wk"
  CV_CLI_STAGED=""
  ln -sfn wk "$CV_CLI_DIR/cv"

  _unix_ensure_local_bin_in_path

  export PATH="$CV_CLI_DIR:$PATH"
  "$CV_CLI_DIR/wk" --version
  "$CV_CLI_DIR/wk" agent install || true
})CVSH";
} // namespace

QString CvCliInstallSteps::shellPathFunctions() {
    // The login shell's kind by the same rule as the PATH check's.
    return loginShellScript() + QString::fromUtf8(kShellPathFunction);
}

InstallStep CvCliInstallSteps::ensureCvCliShellPathStep() {
    const QString script =
        shellPathFunctions() +
        QStringLiteral("\n\ntrap '[ -z \"${_cv_cli_block_file:-}\" ] || rm -f \"$_cv_cli_block_file\"' EXIT\n"
                       "_cv_cli_ensure_shell_path");
    return InstallStep::shell(kShellPathTitle, script);
}

InstallStep CvCliInstallSteps::unixCvCliInstallStep(const QString& title, const QUrl& manifestUrl,
                                                    const DownloadPolicy& policy) {
    QString install = QString::fromUtf8(kInstallFunction);
    // The program first: it is fixed text, while the values below come from outside.
    install.replace(QStringLiteral("__CV_CLI_MANIFEST_PROGRAM__"),
                    QString::fromUtf8(kManifestProgram).trimmed());
    install.replace(QStringLiteral("__CV_CLI_SAME_ORIGIN_PROGRAM__"),
                    QString::fromUtf8(kSameOriginProgram).trimmed());
    install.replace(QStringLiteral("__CV_CLI_ALLOW_LOOPBACK_HTTP__"),
                    policy.allowsLoopbackHttp() ? QStringLiteral("1") : QStringLiteral("0"));
    install.replace(QStringLiteral("__CV_CLI_ALLOWED_HOSTS__"),
                    shellQuote(policy.hosts().join(QLatin1Char(' '))));
    install.replace(QStringLiteral("__CV_CLI_MANIFEST_URL__"),
                    shellQuote(manifestUrl.toString(QUrl::FullyEncoded)));
    const QString script =
        (shellPathFunctions() + QLatin1Char('\n') + install + QStringLiteral("\n_unix_install_cv_cli"))
            .trimmed();
    return InstallStep::shell(title, script);
}

QList<InstallStep> CvCliInstallSteps::cvCliUpdateSteps(const QUrl& manifestUrl,
                                                       const DownloadPolicy& policy) {
    return {unixCvCliInstallStep(kUpdateTitle, manifestUrl, policy), ensureCvCliShellPathStep()};
}
