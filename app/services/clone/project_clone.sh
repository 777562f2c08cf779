if [ -z "$REPO_LIST" ]; then
  echo "Keine Repositories zum Klonen hinterlegt."
  exit 1
fi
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
  if [ -d "$LOCAL_PATH/.git" ]; then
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
