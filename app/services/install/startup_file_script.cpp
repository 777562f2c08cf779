#include "services/install/startup_file_script.h"

QString startupFileHelpersScript() {
    return QStringLiteral(R"BASH(_cv_resolve_link() {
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

_cv_replace_file() {
  local target tmp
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
)BASH");
}
