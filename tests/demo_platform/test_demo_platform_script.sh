#!/usr/bin/env bash
# Starts and stops the demo platform through the functions scripts/run uses.
set -euo pipefail
executable="$1"
source_dir="$2"

# The logs of the runs below go into a folder of their own, removed at the end.
TMPDIR="$(mktemp -d)"
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT

# Below the kernel's ephemeral range, so that no outgoing connection of a test running beside
# this one holds the port by chance.
port=$((20000 + RANDOM % 12000))
export ZEVURAR_DEMO_PORT="$port"
source "$source_dir/scripts/demo-platform.sh"

[[ " ${demo_cmake_args[*]} " == *" -DBACKEND_BASE_URL=http://127.0.0.1:${port} "* ]] || { echo "backend address missing"; exit 1; }

start_demo_platform "$executable"
pid="$demo_pid"
curl_out="$(exec 3<>"/dev/tcp/127.0.0.1/${port}"; printf 'GET /.well-known/openid-configuration HTTP/1.1\r\nHost: x\r\n\r\n' >&3; cat <&3)"
[[ "$curl_out" == "HTTP/1.1 200"* ]] || { echo "discovery not served: $curl_out"; exit 1; }
[[ "$curl_out" == *"\"issuer\":\"http://127.0.0.1:${port}\""* ]] || { echo "wrong issuer"; exit 1; }

stop_demo_platform
if kill -0 "$pid" 2>/dev/null; then echo "still running"; exit 1; fi

# A port that is taken fails with a message instead of hanging.
start_demo_platform "$executable"
first="$demo_pid"
if (start_demo_platform "$executable") 2>/dev/null; then echo "second start on a taken port succeeded"; exit 1; fi
demo_pid="$first"
stop_demo_platform

ZEVURAR_DEMO_PORT=70000 bash -c "source '$source_dir/scripts/demo-platform.sh'" 2>/dev/null && { echo "bad port accepted"; exit 1; }
echo "ok"
