#!/usr/bin/env bash
# The Debian packages made by debian/rules from the built tree (QUANDREL_PREBUILT: no second
# build), as an administrator meets them: their split and dependencies, their files unpacked
# into a scratch root (no dpkg -i), the programs run from there on the sample files, the
# service's unit verified by systemd-analyze, the manual pages found by man, the bash
# completion answering. The packages stay in OUT for the lintian test.
#   debian_package_test.sh BUILD_DIR SOURCE_DIR OUT
set -euo pipefail
build=$1 source=$2 out=$3
rm -rf "$out"  # no packages of an earlier run left for the lintian test
command -v dh >/dev/null && command -v dpkg-deb >/dev/null ||
  { echo "debhelper or dpkg-deb missing (scripts/package installs them): skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
[[ $(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt") == "lib/$multiarch" ]] ||
  fail "the build tree's libdir is not lib/$multiarch: configure it anew (cmake -U CMAKE_INSTALL_LIBDIR)"

# debian/rules writes into debian/ and ..: a copy of debian/ beside links to the rest.
src=$work/quandrel
mkdir -p "$src"
for entry in "$source"/*; do
  [[ $(basename "$entry") == debian ]] || ln -s "$entry" "$src/"
done
cp -r "$source/debian" "$src/debian"
as_root=()
[[ $(id -u) == 0 ]] || as_root=(fakeroot)
(cd "$src" && QUANDREL_PREBUILT=$build "${as_root[@]}" debian/rules binary) >"$work/rules.log" 2>&1 ||
  { tail -40 "$work/rules.log"; fail "debian/rules binary"; }
mkdir -p "$out"
mv "$work"/*.deb "$out/"

packages="libquandrel0 libquandrel-dev quandrel-upload quandrel-host quandrel-designer-plugin"
for p in $packages; do
  [[ -e $out/${p}_${version}_$(dpkg --print-architecture).deb ]] || fail "no package $p $version: $(ls "$out")"
done
deb() { echo "$out/$1_${version}_$(dpkg --print-architecture).deb"; }
field() { dpkg-deb --field "$(deb "$1")" "$2"; }
names() { tr ',|' '\n' | sed 's/(.*//; s/^ *//; s/ *$//' | grep .; }

# The command line and its service need no Qt, nor does anything they pull in.
upload_depends=$(field quandrel-upload Depends)
closure=$(names <<<"$upload_depends" | xargs apt-cache depends --recurse --no-recommends \
  --no-suggests --no-conflicts --no-breaks --no-replaces --no-enhances 2>/dev/null | grep -v '^ ' | sort -u || true)
[[ -n $closure ]] || fail "apt-cache knows none of quandrel-upload's dependencies: $upload_depends"
! grep -i qt <<<"$closure" >/dev/null || fail "quandrel-upload pulls in Qt: $(grep -i qt <<<"$closure" | tr '\n' ' ')"
# The programs hold the component in themselves, linked with its subsystems; the libraries are
# for other hosts and the Designer plugin.
host_depends=$(names <<<"$(field quandrel-host Depends)")
for needed in libqt6sql6-sqlite libqt6sql6-psql; do
  grep -qx "$needed" <<<"$host_depends" || fail "quandrel-host does not depend on $needed: $host_depends"
done
# libpq, loaded when first used rather than linked, is named by hand.
for p in libquandrel0 quandrel-upload quandrel-host; do
  grep -qx "libpq5" <<<"$(names <<<"$(field $p Depends)")" || fail "$p does not depend on libpq5"
done
grep -qx "libquandrel0" <<<"$(names <<<"$(field quandrel-designer-plugin Depends)")" ||
  fail "quandrel-designer-plugin does not depend on libquandrel0"
grep -qx "libquandrel0" <<<"$(names <<<"$(field libquandrel-dev Depends)")" || fail "libquandrel-dev's Depends"
[[ $(field libquandrel0 Multi-Arch) == same ]] || fail "libquandrel0 is not Multi-Arch: same"

# The runtime package: the libraries by their sonames, shlibs and the loader's trigger.
control=$work/control
dpkg-deb -e "$(deb libquandrel0)" "$control"
grep -q "^libquandrel 0 libquandrel0 (>= $version)" "$control/shlibs" || fail "shlibs: $(cat "$control/shlibs")"
grep -q "^activate-noawait ldconfig" "$control/triggers" || fail "no ldconfig trigger"
contents() { dpkg-deb --contents "$(deb "$1")" | awk '{print $6}' | sed 's|^\./|/|'; }
libs=$(contents libquandrel0)
for soname in libquandrel.so.0 libquandrel_qt.so.0; do
  grep -qx "/usr/lib/$multiarch/$soname" <<<"$libs" || fail "libquandrel0 lacks /usr/lib/$multiarch/$soname"
done
! grep -q '\.so$' <<<"$libs" || fail "development links in the runtime package"
dev=$(contents libquandrel-dev)
for f in "/usr/lib/$multiarch/libquandrel.so" "/usr/lib/$multiarch/libquandrel_qt.so" \
  "/usr/lib/$multiarch/pkgconfig/quandrel.pc" "/usr/lib/$multiarch/pkgconfig/quandrel-qt.pc" \
  "/usr/lib/$multiarch/cmake/Quandrel/QuandrelConfig.cmake" /usr/include/quandrel/qt/upload_data_widget.h \
  /usr/share/doc/libquandrel-dev/embedding.md.gz; do
  grep -qx "$f" <<<"$dev" || fail "libquandrel-dev lacks $f"
done

root=$work/root
for p in $packages; do
  dpkg-deb -x "$(deb "$p")" "$root"
  [[ -e $root/usr/share/doc/$p/copyright ]] || fail "$p has no copyright file"
done
for f in usr/bin/quandrel-upload usr/bin/quandrel-host usr/share/applications/quandrel-host.desktop \
  usr/share/icons/hicolor/scalable/apps/quandrel.svg lib/systemd/system/quandrel-watch@.service \
  usr/lib/sysusers.d/quandrel-upload.conf etc/logrotate.d/quandrel-upload \
  usr/share/bash-completion/completions/quandrel-upload usr/share/zsh/vendor-completions/_quandrel-upload \
  "usr/lib/$multiarch/qt6/plugins/designer/libquandrel_designer_plugin.so"; do
  [[ -e $root/$f ]] || fail "not in the packages: /$f"
done
for binary in usr/bin/quandrel-upload usr/bin/quandrel-host "usr/lib/$multiarch/libquandrel.so.0"; do
  ! readelf -S "$root/$binary" | grep -q '\.debug_\|\.symtab' || fail "/$binary is not stripped"
done

# The manual pages, as man finds them once installed.
for page in quandrel-upload quandrel-host "5 quandrel.conf"; do
  # shellcheck disable=SC2086
  found=$(MANPATH=$root/usr/share/man man -w $page) || fail "man -w $page found nothing"
  [[ $found == "$root"/usr/share/man/* ]] || fail "man -w $page found $found"
  zgrep -q "^\.TH .* \"Quandrel $version\"" "$found" || fail "$found does not name version $version"
done

# The unit as systemd reads it from the installed tree (no running systemd): no unknown or
# misspelt setting, its programs and manual pages there.
if command -v systemd-analyze >/dev/null; then
  for target in sysinit basic shutdown network-online multi-user; do
    cp -a "/lib/systemd/system/$target.target" "$root/lib/systemd/system/"
  done
  mkdir -p "$root/usr/bin" && cp "$(type -P kill)" "$root/usr/bin/kill" && ln -s usr/bin "$root/bin"
  verified=$(MANPATH=$root/usr/share/man systemd-analyze verify --root="$root" \
    quandrel-watch@ontvangen.service 2>&1) || fail "systemd-analyze verify: $verified"
  [[ -z $verified ]] || fail "systemd-analyze verify said: $verified"
  unit=$root/lib/systemd/system/quandrel-watch@.service
  grep -qx 'ExecStart=/usr/bin/quandrel-upload watch --config /etc/quandrel/%i.conf' "$unit" ||
    fail "the unit's ExecStart: $(grep ExecStart= "$unit")"
  grep -qx 'RestartPreventExitStatus=2' "$unit" || fail "the unit restarts after a settings error"
  # Its sandbox as systemd rates it: exposure 1.5 at most, and none of these left open.
  security=$(LC_ALL=C systemd-analyze security --offline=yes --root="$root" --threshold=15 \
    quandrel-watch@ontvangen.service 2>&1) || fail "the unit's exposure rose: $(tail -1 <<<"$security")"
  for setting in ProtectProc= ProcSubset= PrivateMounts= RemoveIPC= PrivateDevices= \
    SystemCallFilter=~@privileged SystemCallFilter=~@resources; do
    grep -q "^+ $setting " <<<"$security" || fail "systemd-analyze security: $(grep -F " $setting " <<<"$security")"
  done
else
  echo "systemd-analyze missing: the unit was not verified"
fi

# The bash completion offers the commands and each command's options.
if [[ -r /usr/share/bash-completion/bash_completion ]]; then
  completed=$(bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    offered() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
      COMPREPLY=(); _quandrel_upload quandrel-upload; echo "${COMPREPLY[*]}"; }
    offered quandrel-upload wa
    offered quandrel-upload watch --se
    offered quandrel-upload schema --format ""' _ \
    "$root/usr/share/bash-completion/completions/quandrel-upload")
  [[ $completed == $'watch\n--settle\ndot svg mermaid text' ]] || fail "bash completion said: $completed"
fi

# The unpacked programs run: the host answers without a display, the command line loads the
# sample files the package carries (two stored; the one with an empty field refused and left).
"$root/usr/bin/quandrel-upload" --version | grep -q "$version" || fail "quandrel-upload --version"
[[ $(env -u DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/quandrel-host" --version) == *"$version" ]] ||
  fail "the unpacked quandrel-host does not answer --version"
data=$work/data
mkdir -p "$data/verwerkt"
cp -r "$root/usr/share/doc/quandrel-upload/examples/ontvangen" "$data/ontvangen"
"$root/usr/bin/quandrel-upload" init --database "$data/db.sqlite" >/dev/null
status=0
"$root/usr/bin/quandrel-upload" run --database "$data/db.sqlite" --input "$data/ontvangen" --answer yes \
  >"$work/run.log" 2>&1 || status=$?
[[ $status == 1 ]] || { cat "$work/run.log"; fail "the run's exit status was $status"; }
[[ $(ls "$data/ontvangen") == contract-leeg-veld.xml ]] || fail "left: $(ls "$data/ontvangen")"
[[ $(ls "$data/verwerkt" | sort | tr '\n' ' ') == "contract-jansen.xml pakket-zending.xml " ]] ||
  fail "processed: $(ls "$data/verwerkt")"
echo "packages $packages unpack and run"
