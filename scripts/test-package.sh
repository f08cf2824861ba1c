#!/usr/bin/env bash
# Builds the Debian package and tries it as a user would: installs it with apt,
# runs the installed programs as an ordinary user under a virtual X server
# against the installed simulator, ends them with SIGTERM, checks that the
# settings and the day's statistics went to that user's XDG folders, then
# purges the package and checks that nothing of it is left in system folders.
# Needs root (apt, a throw-away user). Leaves the machine as it found it.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "test-package: FAILED: $*" >&2; exit 1; }
step() { echo "test-package: $*"; }

[ "$(id -u)" = 0 ] || fail "must run as root"
bash scripts/deps.sh package
deb=$(bash scripts/package.sh | tail -n 1)
[ -f "$deb" ] || fail "no package built"
deb=$(readlink -f "$deb")
step "built $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'

user=incumon-pkgtest
seed=/usr/bin/incumon-tall.ini
# Never touch a real installation or an administrator's file.
if dpkg-query -W -f='${Status}' incumon 2>/dev/null | grep -q 'installed\|config-files'; then
  fail "incumon is installed already; this test installs and purges it itself"
fi
autostart="/etc/xdg/autostart/Инкубатор.desktop"
for f in "$seed" "$autostart"; do [ -e "$f" ] && fail "$f exists already"; done
work=$(mktemp -d /tmp/incumon-pkgtest.XXXXXX)
chmod 755 "$work"
pids=()
# Ends the user's processes started here, by their ids, and waits for them.
stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  pids=()
}

cleanup() {
  set +e
  stop_all
  rm -f "$seed" "$autostart"
  [ -n "${made_autostart_dir:-}" ] && rmdir "$(dirname "$autostart")"
  if dpkg-query -W -f='${Status}' incumon 2>/dev/null | grep -q 'ok installed\|config-files'; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq incumon >/dev/null
  fi
  id "$user" >/dev/null 2>&1 && userdel -r "$user" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT


# A fresh ordinary user: no ~/.config, no ~/.local, not in the dialout group.
id "$user" >/dev/null 2>&1 && userdel -r "$user" 2>/dev/null
useradd --create-home --shell /bin/bash "$user"

# What the system folders hold before, to compare after the purge. The user
# is made first: useradd leaves backups of the files it edits (/etc/subuid-
# where the system keeps subordinate ids), which are not the package's.
snapshot() { find /usr /etc /opt -xdev \( -type f -o -type l \) 2>/dev/null | LC_ALL=C sort; }
snapshot > "$work/before"

step "installing"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
for f in /usr/bin/incumon /usr/bin/incumon-tall /usr/bin/incubator-sim \
         /usr/share/applications/incumon.desktop /usr/share/applications/incumon-tall.desktop \
         /usr/share/metainfo/io.github.incumon.incumon.metainfo.xml \
         /usr/share/icons/hicolor/scalable/apps/incumon.svg /usr/share/icons/hicolor/48x48/apps/incumon.png \
         /usr/share/man/man1/incumon.1.gz /usr/share/doc/incumon/copyright; do
  [ -e "$f" ] || fail "$f is not installed"
done
desktop-file-validate /usr/share/applications/incumon.desktop /usr/share/applications/incumon-tall.desktop \
  || fail "desktop-file-validate"
appstreamcli validate --no-net /usr/share/metainfo/io.github.incumon.incumon.metainfo.xml || fail "appstreamcli validate"
[ "$(/usr/bin/incumon --version)" = "incumon $(dpkg-deb -f "$deb" Version)" ] || fail "incumon --version"

# The autostart entry an administrator makes in the settings dialog, as the
# program writes it; purging the package removes it.
if [ ! -d "$(dirname "$autostart")" ]; then
  mkdir -p "$(dirname "$autostart")"
  made_autostart_dir=1
fi
printf '[Desktop Entry]\nType=Application\nName=Инкубатор\nExec="/usr/bin/incumon"\nTerminal=false\n' > "$autostart"

home=$(getent passwd "$user" | cut -d: -f6)
rm -rf "$home/.config" "$home/.local"
runtime="$work/runtime"
install -d -m 700 -o "$user" "$runtime"
# What the user's processes write: the simulator's link, their pid files and output.
mine="$work/user"
install -d -m 755 -o "$user" "$mine"
# An administrator's first-start values for the tall edition, beside it.
printf '[Alarm]\r\nT1_HI=377\r\n' > "$seed"
chmod 444 "$seed"
seed_sum=$(sha256sum "$seed")

# Runs a command as the user with a clean environment of a desktop session.
as_user() {
  runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/bin:/bin \
    LANG=C.UTF-8 XDG_RUNTIME_DIR="$runtime" DISPLAY="${display:-}" "$@"
}

# Starts a command as the user in the background, its output to
# $mine/<name>.out, and records its own process id (not a wrapper's) in pids.
start_as_user() {
  local name=$1 pidfile="$mine/$1.pid"
  shift
  as_user sh -c 'echo $$ > "$0"; exec "$@"' "$pidfile" "$@" >"$mine/$name.out" 2>&1 &
  job=$!
  for _ in $(seq 100); do [ -s "$pidfile" ] && break; sleep 0.1; done
  [ -s "$pidfile" ] || fail "$name did not start"
  pids+=("$(cat "$pidfile")")
}

# -noreset: between the programs no client is left, and a server that resets
# then refuses the next program.
start_as_user Xvfb Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset
for _ in $(seq 100); do [ -s "$mine/Xvfb.out" ] && break; sleep 0.1; done
display=":$(head -n 1 "$mine/Xvfb.out")"
[[ "$display" =~ ^:[0-9]+$ ]] || { cat "$mine/Xvfb.out" >&2; fail "Xvfb did not start"; }

link="$mine/controller"
start_as_user incubator-sim /usr/bin/incubator-sim --link "$link" --period-ms 200
for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.1; done
[ -e "$link" ] || fail "the simulator made no pseudo-terminal"

# incumon: port opened at start, statistics on.
as_user /usr/bin/incubator-sim --configure "$home/.config/incumon/incumon.ini" --port "$link"
printf '[LogFile]\r\nTime=60\r\n' | as_user tee -a "$home/.config/incumon/incumon.ini" >/dev/null

# Starts a program as the user, lets it run, ends it with SIGTERM and waits.
run_and_terminate() {
  local program=$1
  start_as_user "$program" "/usr/bin/$program"
  local pid=${pids[-1]}
  unset 'pids[-1]'
  sleep 5
  kill -0 "$pid" 2>/dev/null || { cat "$mine/$program.out" >&2; fail "$program ended by itself"; }
  kill -TERM "$pid"
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; fail "$program did not end on SIGTERM"; }
  local rc=0
  wait "$job" || rc=$?
  [ "$rc" = 0 ] || { cat "$mine/$program.out" >&2; fail "$program ended with exit code $rc"; }
  # The program's own complaints start with its name.
  grep -q '^incumon' "$mine/$program.out" && { cat "$mine/$program.out" >&2; fail "$program reported an error"; }
  return 0
}

step "running incumon as $user on $display"
run_and_terminate incumon
step "running incumon-tall as $user"
run_and_terminate incumon-tall

ini_value() { tr -d '\r' < "$1" | sed -n "/^\[$2\]/,/^\[/{s/^$3=//p}" | head -n 1; }
ini="$home/.config/incumon/incumon.ini"
[ -f "$ini" ] || fail "no $ini"
[ "$(ini_value "$ini" ComPort1 Port)" = "$link" ] || fail "Port in $ini"
[ "$(ini_value "$ini" ComPort1 BaudRate)" = 4800 ] || fail "BaudRate in $ini"
[ -n "$(ini_value "$ini" Form Top)" ] || fail "no Form/Top in $ini (the close batch)"
[ -n "$(ini_value "$ini" Alarm Sound)" ] || fail "no Alarm/Sound in $ini"

tall="$home/.config/incumon/incumon-tall.ini"
[ -f "$tall" ] || fail "no $tall"
[ "$(ini_value "$tall" Alarm T1_HI)" = 377 ] || fail "the administrator's T1_HI did not reach $tall"
[ -n "$(ini_value "$tall" Form Top)" ] || fail "no Form/Top in $tall"
[ "$(sha256sum "$seed")" = "$seed_sum" ] || fail "the administrator's $seed was written to"

stats="$home/.local/share/incumon/log/$(date +%Y-%m-%d).txt"
[ -f "$stats" ] || fail "no $stats"
lines=$(grep -c $'^T1=.*  HM=.*  OUT=.*' <(tr -d '\r' < "$stats")) || true
[ "${lines:-0}" -ge 3 ] || { cat "$stats" >&2; fail "$stats holds ${lines:-0} record lines"; }
[ "$(head -c 2 "$stats" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "$stats does not start with CR LF"
[ "$(stat -c %U "$ini" "$stats" "$home/.local/share/incumon" | sort -u)" = "$user" ] || fail "files not the user's"
for f in /usr/bin/incumon.ini /usr/bin/log; do [ -e "$f" ] && fail "$f was written"; done
step "settings and statistics are in $user's folders ($lines record lines)"

step "purging"
rm -f "$seed"
stop_all
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq incumon >/dev/null
dpkg-query -W -f='${Status}' incumon 2>/dev/null | grep -q 'installed\|config-files' && fail "incumon still known to dpkg"
[ -e "$autostart" ] && fail "the autostart entry survived the purge"
snapshot > "$work/after"
left=()
while IFS= read -r f; do
  # Anything new must belong to a package apt brought in for incumon, or be
  # an index that the desktop's triggers keep for every installed launcher.
  case "$f" in */mimeinfo.cache | */icon-theme.cache) continue ;; esac
  dpkg-query -S "$f" >/dev/null 2>&1 || left+=("$f")
done < <(LC_ALL=C comm -13 "$work/before" "$work/after")
[ ${#left[@]} -eq 0 ] || fail "left in system folders: ${left[*]}"
stray=$(find /usr /etc /opt -xdev \( -name '*incumon*' -o -name 'incubator-sim*' \) 2>/dev/null || true)
[ -z "$stray" ] || fail "left in system folders: $stray"
step "passed"
