#!/usr/bin/env bash
# Installs what building, running and testing incumon needs on Debian 12;
# with the argument "package", also what packaging needs; with "bench", what
# the benchmarks that drive the real program on an X server run with.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-multimedia-dev qt6-svg-dev qt6-translations-l10n
  qt6-qpa-plugins libqt6opengl6-dev libgl1-mesa-dev fonts-dejavu-core
  socat xvfb xauth pulseaudio pulseaudio-utils libxcb1-dev
  # The desktop tests: a window manager, a tray host, a notification server on
  # a bus of their own, and the tools that read windows back.
  openbox trayer dunst dbus-x11 x11-utils xdotool
  # Remote alerting over MQTT: the client library, and for the tests a broker
  # of their own, its clients and openssl for the certificates they make.
  libmosquitto-dev mosquitto mosquitto-clients openssl
)
# Building the Debian package and checking it: scripts/package.sh, scripts/test-package.sh.
if [ "${1:-}" = package ]; then
  packages+=(dpkg-dev file fakeroot lintian desktop-file-utils appstream man-db passwd)
fi
# bench/bench_desktop_*: the desktop tests' tools plus a session bus, sound
# server and screenshots; perf and valgrind for profiling the program they run;
# dbus-monitor (dbus-bin) counts the notices bench_desktop_shell sends.
if [ "${1:-}" = bench ]; then
  packages+=(dbus-daemon dbus-bin imagemagick linux-perf valgrind)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
