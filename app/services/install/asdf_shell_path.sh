
_cv_asdf_has_shims_path() {
  [ -f "$1" ] || return 1
  grep -Fq -e '# asdf shims (Corvana)' -e '.asdf}/shims' -e '.asdf/shims' -e '$ASDF_DATA_DIR/shims' -- "$1" 2>/dev/null
}

_cv_asdf_ensure_shell_path() {
  local shell_path shell_name shell_kind block_file status=0 marker='# asdf shims (Corvana)'
  shell_path="$(_cv_login_shell_path)"
  shell_name="$(_cv_login_shell_name "$shell_path")"
  shell_kind="$(_cv_login_shell_kind "$shell_path")"
  if ! block_file="$(mktemp 2>/dev/null)"; then
    echo "Temporäre Datei für den asdf shims PATH-Eintrag konnte nicht angelegt werden."
    return 1
  fi
  case "$shell_kind" in
    zsh)
      echo "Standard-Shell: zsh — trage asdf shims in ~/.zshrc ein"
__POSIX_SHIMS_BLOCK__
      _cv_add_block_once "$HOME/.zshrc" "$block_file" _cv_asdf_has_shims_path "asdf shims PATH" "$marker" || status=1
      ;;
    fish)
      echo "Standard-Shell: fish — trage asdf shims in config.fish ein"
__FISH_SHIMS_BLOCK__
      _cv_add_block_once "$HOME/.config/fish/config.fish" "$block_file" _cv_asdf_has_shims_path "asdf shims PATH" "$marker" || status=1
      ;;
    powershell)
      echo "Standard-Shell: PowerShell — trage asdf shims in profile.ps1 ein"
__POWERSHELL_SHIMS_BLOCK__
      _cv_add_block_once "$HOME/.config/powershell/profile.ps1" "$block_file" _cv_asdf_has_shims_path "asdf shims PATH" "$marker" || status=1
      ;;
    bash)
      echo "Standard-Shell: bash — trage asdf shims in ~/.bash_profile und ~/.bashrc ein"
__POSIX_SHIMS_BLOCK__
      _cv_add_block_once "$HOME/.bash_profile" "$block_file" _cv_asdf_has_shims_path "asdf shims PATH" "$marker" || status=1
      _cv_add_block_once "$HOME/.bashrc" "$block_file" _cv_asdf_has_shims_path "asdf shims PATH" "$marker" || status=1
      ;;
    *)
      echo "Standard-Shell: ${shell_name:-posix} — trage asdf shims in ~/.profile ein"
__POSIX_SHIMS_BLOCK__
      _cv_add_block_once "$HOME/.profile" "$block_file" _cv_asdf_has_shims_path "asdf shims PATH" "$marker" || status=1
      ;;
  esac
  rm -f "$block_file"
  return "$status"
}
