#!/usr/bin/env bash
# The Debian package made by CPack from the built tree, unpacked into a temporary root (no
# dpkg -i): its files under /usr, its programs run from there, and the sample files it carries
# loaded by the unpacked quandrel-upload.
#   debian_package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
command -v cpack >/dev/null && command -v dpkg-deb >/dev/null ||
  { echo "cpack or dpkg-deb missing: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" \
  -D CPACK_OUTPUT_FILE_PREFIX="$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(find "$work/out" -maxdepth 1 -name 'quandrel_*.deb' | head -1)
[[ -n $deb ]] || fail "no package made"
dpkg-deb --field "$deb" Package Version Depends >"$work/fields"
grep -q '^Package: quandrel$' "$work/fields" || fail "package name: $(cat "$work/fields")"
grep -q "^Version: $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" "$work/fields" ||
  fail "package version: $(cat "$work/fields")"

root=$work/root
dpkg-deb -x "$deb" "$root"
usr=$root/usr
for f in bin/quandrel-upload bin/quandrel-host share/doc/quandrel/README.md \
  share/doc/quandrel/embedding.md share/applications/quandrel-host.desktop; do
  [[ -e $usr/$f ]] || fail "not in the package: /usr/$f"
done
find "$usr" -path '*/qt6/plugins/designer/libquandrel_designer_plugin.so' | grep -q . ||
  fail "the Designer plugin is not in the package"
find "$usr" -name 'upload_data_widget.h' | grep -q . || fail "the headers are not in the package"
if [[ -d $source/examples/systemd ]]; then
  for unit in "$source"/examples/systemd/*; do
    [[ -e $usr/share/doc/quandrel/examples/systemd/$(basename "$unit") ]] ||
      fail "the example unit $(basename "$unit") is not in the package"
  done
fi

version=$("$usr/bin/quandrel-upload" --version)
[[ $version == *0.3.3* ]] || fail "quandrel-upload --version said: $version"
"$usr/bin/quandrel-host" --version >/dev/null || fail "the unpacked quandrel-host does not start"

# The sample files the package carries, loaded by the unpacked program: two are stored, the one
# with an empty field is refused and stays (exit status 1).
data=$work/data
mkdir -p "$data/verwerkt"
cp -r "$usr/share/doc/quandrel/examples/ontvangen" "$data/ontvangen"
"$usr/bin/quandrel-upload" init --database "$data/db.sqlite" >/dev/null
status=0
"$usr/bin/quandrel-upload" run --database "$data/db.sqlite" --input "$data/ontvangen" --answer yes \
  >"$work/run.log" 2>&1 || status=$?
[[ $status == 1 ]] || { cat "$work/run.log"; fail "the run's exit status was $status"; }
[[ $(ls "$data/ontvangen") == contract-leeg-veld.xml ]] || fail "left: $(ls "$data/ontvangen")"
[[ $(ls "$data/verwerkt" | sort | tr '\n' ' ') == "contract-jansen.xml pakket-zending.xml " ]] ||
  fail "processed: $(ls "$data/verwerkt")"
echo "package $(basename "$deb") unpacks and runs"
