#!/usr/bin/env bash
# lintian on the packages the package test left in DIR: no error, no warning (scripts/package
# lints its own packages, built with dpkg-buildflags and debug symbols, the same way).
#   lintian_test.sh DIR
set -euo pipefail
dir=$1
command -v lintian >/dev/null || { echo "lintian missing (scripts/package installs it): skipped"; exit 77; }
compgen -G "$dir/*.deb" >/dev/null || { echo "no packages in $dir (the package test skipped)"; exit 77; }
lintian --fail-on error,warning "$dir"/*.deb
