_cv_cli_ensure_shell_path() {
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
}