# Sourced by scripts/run for `--demo-clone [project slug]`: clones a sample project of the demo
# platform headless with the app's own services (tools/demo-clone), in a throw-away HOME and
# keyring, so nothing of the user's git settings or keyring changes. The folder goes with them.

# run_demo_clone BUILD_FOLDER PROJECT_SLUG [COMMAND PREFIX...]
run_demo_clone() {
  local build="$1" slug="$2"
  shift 2
  # shellcheck disable=SC2154 # root is the repository, set by the script that sources this file
  "$@" "$root/scripts/with-test-keyring" "$build/tools/demo-clone/demo-clone" "$slug" \
    "$build/host/wendmark-zevurar-git-credential"
}
