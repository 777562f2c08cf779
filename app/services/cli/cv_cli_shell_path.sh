_cv_cli_ensure_shell_path() {
  local login_shell shell_name shell_kind
  login_shell="$(_cv_login_shell_path)"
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

  # shellcheck disable=SC2317 # called by name through _cv_add_block_once
  _cv_cli_file_has_path() {
    [ -f "$1" ] || return 1
    if [ -n "$cv_dir" ]; then
      grep -qF -e '# cv CLI (Corvana)' -e '# added by Corvana local client' -e '/cv-cli' -e '\cv-cli' "$1" 2>/dev/null
    else
      grep -qF -e '# cv CLI (Corvana)' -e '# added by Corvana local client' -e '.local/bin' "$1" 2>/dev/null
    fi
  }

  local status=0 block_kind=posix file
  local -a files
  case "$shell_kind" in
    zsh)
      echo "Standard-Shell: zsh — trage cv CLI in ~/.zshrc ein"
      files=("$HOME/.zshrc")
      ;;
    fish)
      echo "Standard-Shell: fish — trage cv CLI in config.fish ein"
      block_kind=fish
      files=("$HOME/.config/fish/config.fish")
      ;;
    powershell)
      echo "Standard-Shell: PowerShell — trage cv CLI in profile.ps1 ein"
      block_kind=powershell
      files=("$HOME/.config/powershell/profile.ps1")
      ;;
    bash)
      echo "Standard-Shell: bash — trage cv CLI in ~/.bash_profile und ~/.bashrc ein"
      files=("$HOME/.bash_profile" "$HOME/.bashrc")
      ;;
    *)
      echo "Standard-Shell: ${shell_name:-posix} — trage cv CLI in ~/.profile ein"
      files=("$HOME/.profile")
      ;;
  esac
  # A block staged only in part (a full disk) must never reach a start-up file.
  if ! _cv_cli_write_block "$block_kind" 2>/dev/null >"$_cv_cli_block_file"; then
    echo "Temporäre Datei für den cv CLI PATH-Eintrag konnte nicht geschrieben werden."
    status=1
  else
    for file in "${files[@]}"; do
      _cv_add_block_once "$file" "$_cv_cli_block_file" _cv_cli_file_has_path "cv CLI PATH" \
        '# cv CLI (Corvana)' '# added by Corvana local client' || status=1
    done
  fi
  rm -f "$_cv_cli_block_file"
  _cv_cli_block_file=""
  return "$status"
}

_unix_ensure_local_bin_in_path() {
  _cv_cli_ensure_shell_path
}
