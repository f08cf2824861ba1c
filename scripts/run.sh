#!/usr/bin/env bash
# Installs the packages, builds, and starts incumon. Without a controller
# (no serial device given), a simulated controller feeds it through a
# pseudo-terminal. Usage: scripts/run.sh [incumon|incumon-tall] [device]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# Only what runs here: the two programs and the simulator, not the tests.
bash scripts/build.sh incumon incumon-tall incubator-sim
program="${1:-incumon}"
device="${2:-}"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/incumon-xdg.XXXXXX)}"
chmod 700 "$XDG_RUNTIME_DIR"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting a virtual one (Xvfb :99)." >&2
  Xvfb :99 -screen 0 1280x1024x24 -noreset >/dev/null 2>&1 &
  export DISPLAY=:99
  sleep 1
fi
if [ -z "$device" ]; then
  device=/tmp/incumon-sim-$$
  ./build/incubator-sim --link "$device" &
  sim=$!
  trap 'kill $sim 2>/dev/null || true' EXIT
  for _ in $(seq 50); do [ -e "$device" ] && break; sleep 0.1; done
fi
# Point the program at the device and open it at start.
./build/incubator-sim --configure "./build/$program.ini" --port "$device"
"./build/$program"
