#include "update_script_fixtures.h"

QString expectedMacOsScript() {
    return QString::fromUtf8(R"SH(#!/bin/bash
set -euo pipefail
DMG='/var/folders/x/T/ostrova-update-Ab12Cd/Zevurar 2.4.1-57.dmg'
APPLICATIONS_DIR='/Applications'
WORK_DIR='/var/folders/x/T/ostrova-update-Ab12Cd'
RESULT_LOG='/var/folders/x/T/ostrova-update-result.log'
exec >>"$WORK_DIR/update.log" 2>&1
MOUNT_DIR="$(mktemp -d /tmp/ostrova-update-mount.XXXXXX)"
STAGE_DIR=""
TARGET=""
STEP="mounting the disk image"
cleanup() {
  local status=$?
  hdiutil detach "$MOUNT_DIR" >/dev/null 2>&1 || true
  rmdir "$MOUNT_DIR" >/dev/null 2>&1 || true
  if [ "$status" -ne 0 ]; then
    if [ -n "$STAGE_DIR" ] && { [ -e "$STAGE_DIR/previous" ] || [ -L "$STAGE_DIR/previous" ]; } && [ ! -e "$TARGET" ] && [ ! -L "$TARGET" ]; then
      mv "$STAGE_DIR/previous" "$TARGET" || true
    fi
    printf 'The update failed while %s (exit code %s). Details: %s\n' "$STEP" "$status" "$WORK_DIR/update.log" >"$WORK_DIR/result.log" && mv -f "$WORK_DIR/result.log" "$RESULT_LOG" || true
  fi
  if [ -n "$STAGE_DIR" ]; then
    rm -rf "$STAGE_DIR" || true
  fi
}
trap cleanup EXIT
hdiutil attach "$DMG" -nobrowse -readonly -mountpoint "$MOUNT_DIR" >/dev/null
APP_PATH="$(find "$MOUNT_DIR" -maxdepth 1 -name "*.app" -type d | head -n 1)"
if [ -z "$APP_PATH" ]; then
  echo "No .app bundle found in DMG." >&2
  exit 1
fi
APP_NAME="$(basename "$APP_PATH")"
TARGET="$APPLICATIONS_DIR/$APP_NAME"
STEP="waiting for the app to quit"
while kill -0 4242 >/dev/null 2>&1; do
  sleep 0.3
done
STEP="copying the new version"
STAGE_DIR="$(mktemp -d "$APPLICATIONS_DIR/.ostrova-update.XXXXXX")"
ditto "$APP_PATH" "$STAGE_DIR/$APP_NAME"
STEP="replacing the installed version"
if [ -e "$TARGET" ] || [ -L "$TARGET" ]; then
  mv "$TARGET" "$STAGE_DIR/previous"
fi
mv "$STAGE_DIR/$APP_NAME" "$TARGET"
STEP="removing the previous version"
rm -rf "$STAGE_DIR" || echo "The previous version stays in $STAGE_DIR." >&2
STAGE_DIR=""
STEP="starting the new version"
open "$TARGET"
)SH");
}

QString fakeHdiutil() {
    return QString::fromUtf8(R"SH(case "$1" in
  attach) image="$2"; mount=""
    while [ $# -gt 0 ]; do if [ "$1" = "-mountpoint" ]; then mount="$2"; fi; shift; done
    cp -R "$image"/. "$mount"/ ;;
  detach) case "$2" in /tmp/ostrova-update-mount.?*) rm -rf "${2:?}"/* ;; esac ;;
esac)SH");
}

QString fakeMvRefusingTheNewBundle() {
    return QString::fromUtf8(
        R"SH(if [ "$#" -eq 2 ] && [ "$(basename "$1")" = "Zevurar.app" ] && [ "$(basename "$(dirname "$1")")" != "Applications" ]; then
  echo "rename refused" >&2
  exit 1
fi
exec /bin/mv "$@")SH");
}

QString fakeRmRefusingTheStagingFolder() {
    return QString::fromUtf8(R"SH(for argument in "$@"; do
  case "$argument" in */.ostrova-update.*) echo "rm: Operation not permitted" >&2; exit 1 ;; esac
done
exec /bin/rm "$@")SH");
}
