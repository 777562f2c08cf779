if [ -z "$REPO_LIST" ]; then
  echo "Keine Repositories zum Klonen hinterlegt."
  exit 1
fi
# The project folder as the file system names it, for telling where a row's folder really lies.
PROJECT_ROOT="$(pwd -P)"

_clone_lies_in_working_tree() {
  [ -e "$1/.git" ] || [ -L "$1/.git" ]
}

# Succeeds when the row's folder may be cloned into or updated; otherwise prints why not. Run
# for every row just before it is worked on: an earlier row, or the pull of one, may have checked
# out a link or a working tree on the way. Links are followed only while they stay inside the
# project folder, and no row's folder goes into another repository's working tree.
_clone_target_allowed() {
  local rest="$1" here="$PROJECT_ROOT" part next up
  while [ -n "$rest" ]; do
    part="${rest%%/*}"
    if [ "$part" = "$rest" ]; then rest=""; else rest="${rest#*/}"; fi
    case "$part" in
      "" | .) continue ;;
      ..)
        echo "der Pfad enthält \"..\""
        return 1
        ;;
    esac
    if [ "$here" != "$PROJECT_ROOT" ] && _clone_lies_in_working_tree "$here"; then
      echo "der Ordner liegt in der Arbeitskopie eines anderen Repositorys"
      return 1
    fi
    next="$here/$part"
    if [ -L "$next" ]; then
      if ! next="$(cd -P -- "$next" 2>/dev/null && pwd -P)"; then
        echo "der Pfad führt über einen symbolischen Link, der auf keinen Ordner zeigt"
        return 1
      fi
      case "$next/" in
        "$PROJECT_ROOT"/*) ;;
        *)
          echo "der Pfad führt über einen symbolischen Link aus dem Projektordner hinaus"
          return 1
          ;;
      esac
      # A link may lead into the middle of a working tree.
      up="${next%/*}"
      while [ "${#up}" -gt "${#PROJECT_ROOT}" ]; do
        if _clone_lies_in_working_tree "$up"; then
          echo "der Ordner liegt in der Arbeitskopie eines anderen Repositorys"
          return 1
        fi
        up="${up%/*}"
      done
    elif [ ! -e "$next" ]; then
      # What is missing is made as plain folders.
      return 0
    fi
    here="$next"
  done
  if [ "$here" = "$PROJECT_ROOT" ]; then
    echo "der Pfad führt auf den Projektordner selbst"
    return 1
  fi
  return 0
}

# "<host>/<path>" of a remote as git's forms name a repository: no user information (a token),
# port, scheme, surrounding "/" or ".git"; the platform's own hosts all count as one.
_clone_repository_key() {
  local url="$1" host path
  case "$url" in
    *://*)
      url="${url#*://}"
      host="${url%%/*}"
      path="${url#"$host"}"
      host="${host##*@}"
      case "$host" in
        \[*) host="${host#\[}"; host="${host%%\]*}" ;;
        *) host="${host%%:*}" ;;
      esac
      ;;
    git@*:*)
      host="${url#git@}"
      host="${host%%:*}"
      path="${url#*:}"
      ;;
    *) return 1 ;;
  esac
  path="${path%%[?#]*}"
  while [ "${path#/}" != "$path" ]; do path="${path#/}"; done
  while [ "${path%/}" != "$path" ]; do path="${path%/}"; done
  path="${path%.git}"
  host="$(printf '%s' "$host" | LC_ALL=C tr '[:upper:]' '[:lower:]')"
  if [ -z "$host" ] || [ -z "$path" ]; then
    return 1
  fi
  case "$NL$PLATFORM_HOSTS$NL" in
    *"$NL$host$NL"*) host="platform" ;;
  esac
  printf '%s/%s' "$host" "$path"
}
NL=$'\n'

CLONE_FAILED=0
# The list comes in on its own descriptor, so no git command in the loop can read it away.
while IFS=$'\t' read -r -u 3 REPO_PATH LOCAL_PATH REPO_NAME; do
  if [ -z "$REPO_PATH" ]; then
    continue
  fi
  if [ -z "$LOCAL_PATH" ]; then
    LOCAL_PATH="$REPO_NAME"
  fi
  REMOTE_URL="$REMOTE_BASE/$REPO_PATH.git"
  if ! REFUSAL="$(_clone_target_allowed "$LOCAL_PATH")"; then
    echo "Klonen fehlgeschlagen: $LOCAL_PATH ($REFUSAL)"
    CLONE_FAILED=1
    continue
  fi
  if [ -d "$LOCAL_PATH/.git" ]; then
    # Only the repository's own checkout is re-pointed and updated: a folder that holds another
    # one under this name keeps its remote and its history.
    ORIGIN="$(git -C "$LOCAL_PATH" config --local --get-all remote.origin.url 2>/dev/null || true)"
    if [ -z "$ORIGIN" ]; then
      echo "Übersprungen (kein Remote origin): $LOCAL_PATH"
      continue
    fi
    if [ "$ORIGIN" != "${ORIGIN%%"$NL"*}" ] ||
      ! ORIGIN_KEY="$(_clone_repository_key "$ORIGIN")" ||
      [ "$ORIGIN_KEY" != "$(_clone_repository_key "$REMOTE_URL")" ]; then
      echo "Übersprungen (origin verweist auf ein anderes Repository): $LOCAL_PATH"
      continue
    fi
    if [ -n "$(git -C "$LOCAL_PATH" status --porcelain --untracked-files=no)" ]; then
      echo "Übersprungen (lokale Änderungen): $LOCAL_PATH"
      continue
    fi
    echo "Aktualisiere: $LOCAL_PATH"
    if git -C "$LOCAL_PATH" remote set-url origin "$REMOTE_URL" \
      && git -C "$LOCAL_PATH" fetch origin \
      && git -C "$LOCAL_PATH" checkout "$WORKING_BRANCH" -- \
      && git -C "$LOCAL_PATH" pull --ff-only origin "$WORKING_BRANCH"; then
      echo "Abgeschlossen: $LOCAL_PATH"
    else
      echo "Aktualisieren fehlgeschlagen: $LOCAL_PATH"
      CLONE_FAILED=1
    fi
    continue
  fi
  # The parent by parameter expansion: no extra process per repository.
  case "$LOCAL_PATH" in
    */*) mkdir -p -- "${LOCAL_PATH%/*}" ;;
  esac
  echo "Klonen: $REPO_PATH -> $LOCAL_PATH"
  if git clone -b "$WORKING_BRANCH" -- "$REMOTE_URL" "$LOCAL_PATH"; then
    echo "Abgeschlossen: $LOCAL_PATH"
  else
    echo "Klonen fehlgeschlagen: $LOCAL_PATH"
    CLONE_FAILED=1
  fi
done 3<<< "$REPO_LIST"
exit "$CLONE_FAILED"
