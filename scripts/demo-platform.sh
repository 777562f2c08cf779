# Sourced by scripts/run: where the demo platform listens, the build settings that point the
# app at it, and its start and stop. The port is fixed (ZEVURAR_DEMO_PORT, default 47805) so
# that the addresses compiled into the app stay the same from run to run.

demo_port="${ZEVURAR_DEMO_PORT:-47805}"
if ! [[ "$demo_port" =~ ^[0-9]+$ ]] || [ "$demo_port" -lt 1 ] || [ "$demo_port" -gt 65535 ]; then
  echo "ZEVURAR_DEMO_PORT must be a port number from 1 to 65535." >&2
  exit 2
fi
demo_base="http://127.0.0.1:${demo_port}"
# shellcheck disable=SC2034 # read by scripts/run, which sources this file
demo_cmake_args=(
  "-DBACKEND_BASE_URL=${demo_base}"
  "-DHOMEPAGE_BASE_URL=${demo_base}"
  "-DCUSTOMER_FRONTEND_URL=${demo_base}/app"
  "-DFRONTEND_URL=${demo_base}/app"
  "-DGIT_API_BASE_URL=${demo_base}/gitlab/api/v4"
  "-DOIDC_ISSUER=${demo_base}"
  "-DOIDC_CLIENT_ID=wendmark-zevurar-demo"
)
demo_pid=""
demo_log=""

# start_demo_platform EXECUTABLE [COMMAND PREFIX...]
# Starts the program in the background on 127.0.0.1 and waits until it is ready (15 s at most).
start_demo_platform() {
  local executable="$1"
  shift
  demo_log="$(mktemp -t zevurar-demo-platform.XXXXXX)"
  "$@" "$executable" --host 127.0.0.1 --port "$demo_port" >"$demo_log" 2>&1 &
  demo_pid=$!
  for _ in $(seq 1 150); do
    if grep -qx ready "$demo_log"; then
      echo "Demo platform on ${demo_base} (log: ${demo_log})"
      return 0
    fi
    if ! kill -0 "$demo_pid" 2>/dev/null; then
      cat "$demo_log" >&2
      echo "The demo platform did not start. Is port ${demo_port} taken? Set ZEVURAR_DEMO_PORT to another port." >&2
      wait "$demo_pid" 2>/dev/null || true
      demo_pid=""
      return 1
    fi
    sleep 0.1
  done
  echo "The demo platform was not ready within 15 s (log: ${demo_log})." >&2
  stop_demo_platform
  return 1
}

# Stops the demo platform started above: SIGTERM, then SIGKILL after 5 s.
stop_demo_platform() {
  [ -n "$demo_pid" ] || return 0
  kill "$demo_pid" 2>/dev/null || true
  for _ in $(seq 1 50); do
    kill -0 "$demo_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$demo_pid" 2>/dev/null || true
  wait "$demo_pid" 2>/dev/null || true
  demo_pid=""
}
