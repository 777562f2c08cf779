
_cv_asdf_has_shims_path() {
  [ -f "$1" ] || return 1
  grep -Fq -e '# asdf shims (Corvana)' -e '.asdf}/shims' -e '.asdf/shims' -e '$ASDF_DATA_DIR/shims' -- "$1" 2>/dev/null
}

_cv_asdf_add_block() {
  local file="$1" block_file="$2"
  _cv_startup_file_usable "$file" || return 1
  mkdir -p "$(dirname "$file")" || return 1
  [ -e "$file" ] || : > "$file" || return 1
  if _cv_asdf_has_shims_path "$file"; then
    echo "asdf shims PATH bereits in $file"
    return 0
  fi
  _cv_append_block "$file" "$block_file" || return 1
  echo "asdf shims PATH in $file eingetragen"
}

_cv_asdf_ensure_shell_path() {
  local shell_path="${SHELL:-}" user_name="" shell_name shell_kind block_file status=0
  if [ -z "$shell_path" ] && command -v getent >/dev/null 2>&1; then
    user_name="$(id -un 2>/dev/null || true)"
    shell_path="$(getent passwd "$user_name" 2>/dev/null | awk -F: 'NR == 1 {print $NF}')"
  fi
  if [ -z "$shell_path" ] && [ -r /etc/passwd ]; then
    [ -n "$user_name" ] || user_name="$(id -un 2>/dev/null || true)"
    shell_path="$(awk -F: -v user="$user_name" '$1 == user {print $NF; exit}' /etc/passwd)"
  fi
  shell_name="$(_cv_login_shell_name "$shell_path")"
  shell_kind="$(_cv_login_shell_kind "$shell_path")"
  block_file="$(mktemp)" || return 1
  case "$shell_kind" in
    zsh)
      echo "Standard-Shell: zsh — trage asdf shims in ~/.zshrc ein"
__POSIX_SHIMS_BLOCK__
      _cv_asdf_add_block "$HOME/.zshrc" "$block_file" || status=1
      ;;
    fish)
      echo "Standard-Shell: fish — trage asdf shims in config.fish ein"
__FISH_SHIMS_BLOCK__
      _cv_asdf_add_block "$HOME/.config/fish/config.fish" "$block_file" || status=1
      ;;
    powershell)
      echo "Standard-Shell: PowerShell — trage asdf shims in profile.ps1 ein"
__POWERSHELL_SHIMS_BLOCK__
      _cv_asdf_add_block "$HOME/.config/powershell/profile.ps1" "$block_file" || status=1
      ;;
    bash)
      echo "Standard-Shell: bash — trage asdf shims in ~/.bash_profile und ~/.bashrc ein"
__POSIX_SHIMS_BLOCK__
      _cv_asdf_add_block "$HOME/.bash_profile" "$block_file" || status=1
      _cv_asdf_add_block "$HOME/.bashrc" "$block_file" || status=1
      ;;
    *)
      echo "Standard-Shell: ${shell_name:-posix} — trage asdf shims in ~/.profile ein"
__POSIX_SHIMS_BLOCK__
      _cv_asdf_add_block "$HOME/.profile" "$block_file" || status=1
      ;;
  esac
  rm -f "$block_file"
  return "$status"
}
