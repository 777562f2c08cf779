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

_cv_startup_file_unwritable() {
  echo "Shell-Konfiguration $1 kann nicht geändert werden: in $2 kann nicht geschrieben werden (schreibgeschützt oder kein Platz frei). Die Datei bleibt, wie sie war."
}

_cv_replace_file() {
  local target folder tmp
  _cv_startup_file_usable "$1" || return 1
  target="$(_cv_resolve_link "$1")"
  folder="$(dirname "$target")"
  # The tools' own errors would only repeat in English what the message says.
  if ! mkdir -p "$folder" 2>/dev/null || ! tmp="$(mktemp "${target}.corvana.XXXXXX" 2>/dev/null)"; then
    _cv_startup_file_unwritable "$1" "$folder"
    return 1
  fi
  # A write that fails half-way (a full disk) leaves only the private file, which goes.
  # An existing file keeps its permissions; a new one gets the usual ones, not mktemp's 0600.
  if { if [ -e "$target" ]; then cp -p "$target" "$tmp" 2>/dev/null; else chmod "$(printf '%04o' "$((0666 & ~0$(umask)))")" "$tmp"; fi; } &&
    cat "$2" 2>/dev/null >"$tmp" && mv -f "$tmp" "$target" 2>/dev/null; then
    return 0
  fi
  rm -f "$tmp"
  _cv_startup_file_unwritable "$1" "$folder"
  return 1
}

_cv_append_block() {
  local target staged status
  _cv_startup_file_usable "$1" || return 1
  target="$(_cv_resolve_link "$1")"
  if ! staged="$(mktemp 2>/dev/null)"; then
    _cv_startup_file_unwritable "$1" "${TMPDIR:-/tmp}"
    return 1
  fi
  # The block's own trailing line breaks give way to exactly one.
  if { { [ ! -e "$target" ] || cat "$target"; } && printf '\n' && printf '%s\n' "$(cat "$2")"; } 2>/dev/null >"$staged"; then
    # Tested, not run bare: under exit-on-error a bare failure would end the script here.
    if _cv_replace_file "$1" "$staged"; then status=0; else status=1; fi
  else
    _cv_startup_file_unwritable "$1" "${TMPDIR:-/tmp}"
    status=1
  fi
  rm -f "$staged"
  return "$status"
}

_cv_startup_file_markers_whole() {
  local file="$1" target found
  shift
  target="$(_cv_resolve_link "$file")"
  [ -f "$target" ] || return 0
  # A line is split at CR as well as LF to find what reads as a marker; a whole one is the
  # marker alone on its line, ended by LF or CR LF.
  found="$(CV_MARKERS="$(printf '%s\n' "$@")" LC_ALL=C awk '
    BEGIN { count = split(ENVIRON["CV_MARKERS"], markers, "\n") }
    {
      line = $0
      sub(/\r$/, "", line)
      pieces = split($0, piece, "\r")
      for (p = 1; p <= pieces; p++) {
        text = piece[p]
        gsub(/^[ \t]+|[ \t]+$/, "", text)
        for (m = 1; m <= count; m++)
          if (markers[m] != "" && text == markers[m] && line != markers[m]) {
            print markers[m]
            exit
          }
      }
    }' "$target" 2>/dev/null)"
  [ -z "$found" ] && return 0
  # shellcheck disable=SC1111 # German quotation marks, part of the message
  echo "Shell-Konfiguration $file kann nicht geändert werden: die Zeile „$found“ steht dort nicht als ganze Zeile (Leerzeichen davor oder dahinter oder ein Zeilenende nur aus CR). Bitte die Zeile korrigieren oder entfernen und erneut versuchen."
  return 1
}

_cv_add_block_once() {
  local file="$1" block="$2" has_it="$3" label="$4"
  shift 4
  _cv_startup_file_usable "$file" || return 1
  _cv_startup_file_markers_whole "$file" "$@" || return 1
  if "$has_it" "$file"; then
    echo "$label bereits in $file"
    return 0
  fi
  _cv_append_block "$file" "$block" || return 1
  echo "$label in $file eingetragen"
}
