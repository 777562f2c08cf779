_cv_resolve_link() {
  local path="$1" link hops=0
  while [ -L "$path" ] && [ "$hops" -lt 40 ]; do
    link="$(readlink "$path")" || break
    case "$link" in
      /*) path="$link" ;;
      *) path="$(dirname "$path")/$link" ;;
    esac
    hops=$((hops + 1))
  done
  printf '%s' "$path"
}

_cv_startup_file_usable() {
  local target
  target="$(_cv_resolve_link "$1")"
  if [ -L "$target" ]; then
    echo "Shell-Konfiguration $1 kann nicht geändert werden: ihre symbolischen Links führen im Kreis. Bitte den Link reparieren und erneut versuchen."
    return 1
  fi
  if [ -d "$target" ]; then
    echo "Shell-Konfiguration $1 kann nicht geändert werden: $target ist ein Ordner. Bitte den Ordner umbenennen oder entfernen und erneut versuchen."
    return 1
  fi
  if [ -e "$target" ] && [ ! -f "$target" ]; then
    echo "Shell-Konfiguration $1 kann nicht geändert werden: $target ist keine gewöhnliche Datei."
    return 1
  fi
  if [ -L "$1" ] && [ ! -e "$target" ] && [ ! -d "$(dirname "$target")" ]; then
    echo "Shell-Konfiguration $1 kann nicht geändert werden: der symbolische Link zeigt auf $target, dessen Ordner fehlt. Bitte den Link reparieren oder entfernen und erneut versuchen."
    return 1
  fi
  return 0
}

_cv_replace_file() {
  local target tmp
  _cv_startup_file_usable "$1" || return 1
  target="$(_cv_resolve_link "$1")"
  mkdir -p "$(dirname "$target")" || return 1
  tmp="$(mktemp "${target}.corvana.XXXXXX")" || return 1
  if [ -e "$target" ] && ! cp -p "$target" "$tmp"; then
    rm -f "$tmp"
    return 1
  fi
  if cat "$2" > "$tmp" && mv -f "$tmp" "$target"; then
    return 0
  fi
  rm -f "$tmp"
  return 1
}

_cv_append_block() {
  local target staged status
  _cv_startup_file_usable "$1" || return 1
  target="$(_cv_resolve_link "$1")"
  staged="$(mktemp)" || return 1
  {
    if [ -e "$target" ]; then cat "$target"; fi
    printf '\n'
    # The block's own trailing line breaks give way to exactly one.
    printf '%s\n' "$(cat "$2")"
  } > "$staged" && _cv_replace_file "$1" "$staged"
  status=$?
  rm -f "$staged"
  return "$status"
}
