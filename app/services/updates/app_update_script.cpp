#include "services/updates/app_update_script.h"

#include "utils/shell_quote.h"

#include <QStringList>

QString AppUpdateScript::shellQuote(const QString& text) { return ::shellQuote(text); }

QString AppUpdateScript::macOs(const MacOsValues& values) {
    QStringList lines{
        QStringLiteral("#!/bin/bash"),
        QStringLiteral("set -euo pipefail"),
        QStringLiteral("DMG=") + shellQuote(values.diskImagePath),
        QStringLiteral("APPLICATIONS_DIR=") + shellQuote(values.applicationsDir),
        QStringLiteral("WORK_DIR=") + shellQuote(values.workDir),
        QStringLiteral("RESULT_LOG=") + shellQuote(values.resultLogPath),
        QStringLiteral("exec >>\"$WORK_DIR/update.log\" 2>&1"),
        QStringLiteral("MOUNT_DIR=\"$(mktemp -d /tmp/ostrova-update-mount.XXXXXX)\""),
        QStringLiteral("STAGE_DIR=\"\""),
        QStringLiteral("TARGET=\"\""),
        QStringLiteral("STEP=\"mounting the disk image\""),
        QStringLiteral("cleanup() {"),
        QStringLiteral("  local status=$?"),
        QStringLiteral("  hdiutil detach \"$MOUNT_DIR\" >/dev/null 2>&1 || true"),
        QStringLiteral("  rmdir \"$MOUNT_DIR\" >/dev/null 2>&1 || true"),
        QStringLiteral("  if [ \"$status\" -ne 0 ]; then"),
        QStringLiteral("    if [ -n \"$STAGE_DIR\" ] && { [ -e \"$STAGE_DIR/previous\" ] || [ -L "
                       "\"$STAGE_DIR/previous\" ]; } "
                       "&& [ ! -e \"$TARGET\" ] && [ ! -L \"$TARGET\" ]; then"),
        QStringLiteral("      mv \"$STAGE_DIR/previous\" \"$TARGET\" || true"),
        QStringLiteral("    fi"),
        QStringLiteral(
            "    printf 'The update failed while %s (exit code %s). Details: %s\\n' \"$STEP\" \"$status\" "
            "\"$WORK_DIR/update.log\" >\"$WORK_DIR/result.log\" && mv -f \"$WORK_DIR/result.log\" "
            "\"$RESULT_LOG\" || true"),
        QStringLiteral("  fi"),
        QStringLiteral("  if [ -n \"$STAGE_DIR\" ]; then"),
        QStringLiteral("    rm -rf \"$STAGE_DIR\" || true"),
        QStringLiteral("  fi"),
        QStringLiteral("}"),
        QStringLiteral("trap cleanup EXIT"),
        QStringLiteral("hdiutil attach \"$DMG\" -nobrowse -readonly -mountpoint \"$MOUNT_DIR\" >/dev/null"),
        QStringLiteral("APP_PATH=\"$(find \"$MOUNT_DIR\" -maxdepth 1 -name \"*.app\" -type d | head -n 1)\""),
        QStringLiteral("if [ -z \"$APP_PATH\" ]; then"),
        QStringLiteral("  echo \"No .app bundle found in DMG.\" >&2"),
        QStringLiteral("  exit 1"),
        QStringLiteral("fi"),
        QStringLiteral("APP_NAME=\"$(basename \"$APP_PATH\")\""),
        QStringLiteral("TARGET=\"$APPLICATIONS_DIR/$APP_NAME\""),
        QStringLiteral("STEP=\"waiting for the app to quit\""),
        QStringLiteral("while kill -0 %1 >/dev/null 2>&1; do").arg(values.appProcessId),
        QStringLiteral("  sleep 0.3"),
        QStringLiteral("done"),
        QStringLiteral("STEP=\"copying the new version\""),
        QStringLiteral("STAGE_DIR=\"$(mktemp -d \"$APPLICATIONS_DIR/.ostrova-update.XXXXXX\")\""),
        QStringLiteral("ditto \"$APP_PATH\" \"$STAGE_DIR/$APP_NAME\""),
        QStringLiteral("STEP=\"replacing the installed version\""),
        QStringLiteral("if [ -e \"$TARGET\" ] || [ -L \"$TARGET\" ]; then"),
        QStringLiteral("  mv \"$TARGET\" \"$STAGE_DIR/previous\""),
        QStringLiteral("fi"),
        QStringLiteral("mv \"$STAGE_DIR/$APP_NAME\" \"$TARGET\""),
        // The new version is in place: a previous copy that cannot be removed completely must
        // not keep it from starting nor be reported as a failed update.
        QStringLiteral("STEP=\"removing the previous version\""),
        QStringLiteral("rm -rf \"$STAGE_DIR\" || echo \"The previous version stays in $STAGE_DIR.\" >&2"),
        QStringLiteral("STAGE_DIR=\"\""),
        QStringLiteral("STEP=\"starting the new version\""),
        QStringLiteral("open \"$TARGET\""),
    };
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
