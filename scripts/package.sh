#!/usr/bin/env bash
# Builds the Debian package build/incumon_<version>_<arch>.deb: both programs,
# the simulator, launchers, icon, manual pages. Checks it with lintian, which
# must find no errors (its warnings are printed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh package
bash scripts/build.sh incumon incumon-tall incubator-sim packaging-files
rm -f build/incumon_*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/incumon_*.deb)
# Errors block the package; warnings are shown for whoever reads the log.
report=$(lintian --tag-display-limit 0 "$deb" || true)
[ -n "$report" ] && printf '%s\n' "$report"
if printf '%s\n' "$report" | grep -q '^E: '; then
  echo "lintian found errors in $deb" >&2
  exit 1
fi
echo "$deb"
