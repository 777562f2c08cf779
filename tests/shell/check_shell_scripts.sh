#!/usr/bin/env bash
# check_shell_scripts.sh REPOSITORY SHELLCHECK
# Runs bash -n and shellcheck over every bash script of the repository: each *.sh (the app's
# resource scripts included) and each program in scripts/ and among the demo's developer-tool
# stand-ins that starts with a bash shebang.
set -euo pipefail
root="$1"
shellcheck="$2"

# Checks that do not hold for a whole file here, by file and with the reason. The app's resource
# scripts are pieces: the app joins them with each other and with variable assignments it writes
# itself, so they are checked as bash (-s bash) without a shebang of their own.
declare -A excluded=(
  # Runs after cv_cli_shell_path.sh in the same script; _cv_cli_block_file is set there.
  [app/services/cli/cv_cli_install.sh]=SC2154
  # '$HOME/.local/bin' and the like are written literally into start-up files and grep patterns,
  # to be expanded later by the user's shell, so single quotes are meant.
  [app/services/cli/cv_cli_shell_path.sh]=SC2016
  [app/services/install/asdf_shell_path.sh]=SC2016
  [app/services/install/android_sdk_setup.sh]=SC2016
  # "$(cd X && pwd -P || true)": the fallback is meant to run when cd or pwd fails.
  [app/services/install/android_sdk_removal.sh]=SC2015
)

cd "$root"
scripts=()
while IFS= read -r -d '' file; do
  scripts+=("${file#./}")
done < <(find . \( -path ./build -o -path ./.git -o -name node_modules \) -prune -o -type f -name '*.sh' -print0)
for file in scripts/* tools/demo-platform/developer-tools/bin/*; do
  if [ -f "$file" ] && head -n 1 "$file" | grep -Eq '^#!.*\bbash\b'; then
    scripts+=("$file")
  fi
done
if [ "${#scripts[@]}" -lt 1 ]; then
  echo "no scripts found below $root" >&2
  exit 1
fi

failed=0
for file in "${scripts[@]}"; do
  if ! bash -n "$file"; then
    echo "bash -n failed: $file" >&2
    failed=1
  fi
  # -x: follow the files a script sources (paths are relative to the repository).
  options=(-x -s bash -f gcc)
  if [ -n "${excluded[$file]:-}" ]; then
    options+=(-e "${excluded[$file]}")
  fi
  if ! "$shellcheck" "${options[@]}" "$file"; then
    failed=1
  fi
done
echo "checked ${#scripts[@]} scripts"
exit "$failed"
