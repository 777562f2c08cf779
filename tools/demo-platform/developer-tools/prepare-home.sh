#!/usr/bin/env bash
# prepare-home.sh HOME
# Gives a demo home what the demo's developer-tool stand-ins (bin/) need to count as set up
# for a web project: the asdf plug-in for Node.js with one version, and the editor extension
# that the demo platform serves, in the stand-in editor. Only once per home: what the user then
# adds or removes through the app stays as it is. Meant for a home of the demo's own, never the
# user's: scripts/run checks that.
set -euo pipefail
home="${1:?usage: prepare-home.sh HOME}"
marker="$home/.config/zevurar-demo/developer-tools-prepared"
[ -e "$marker" ] && exit 0

mkdir -p "$home/.asdf/plugins/nodejs" "$home/.asdf/installs/nodejs/22.11.0"
# The version the demo platform's manifest offers, so that no update is pending.
extension="$home/.vscode/extensions/fennick.corvana-1.3.0"
mkdir -p "$extension"
printf '%s\n%s\n' fennick.corvana 1.3.0 >"$extension/.demo-extension"

mkdir -p "$(dirname "$marker")"
touch "$marker"
