#!/usr/bin/env bash
# quandrel-host --help and --version on a machine without a display (a server, an ssh session,
# a package's post-install check): they answer and end with 0.
#   help_without_display_test.sh QUANDREL_HOST VERSION
set -euo pipefail
host=$1 version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
bare() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$host" "$@"; }

out=$(bare --version) || fail "--version ended with $?: $out"
[[ $out == "quandrel-host $version" ]] || fail "--version said: $out"
out=$(bare --help) || fail "--help ended with $?: $out"
[[ $out == *"--screenshot <bestand>"* ]] || fail "--help said: $out"
# Qt's own options belong to the window's application and do not stop --version.
out=$(bare -platform xcb -v) || fail "-platform xcb -v ended with $?: $out"
[[ $out == "quandrel-host $version" ]] || fail "-platform xcb -v said: $out"
echo "quandrel-host answers --help and --version without a display"
