#!/usr/bin/env bash
# cmake --install into a temporary prefix; the files where they belong; a program built with
# pkg-config's flags; the example host configured and built with find_package(Quandrel) against
# that prefix, out of the source tree; and run on the sample files.
#   installed_package_test.sh BUILD_DIR SOURCE_DIR CXX [SANITIZER_FLAGS]
set -euo pipefail
build=$1 source=$2 cxx=$3 flags=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }

libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
for f in bin/quandrel-upload bin/quandrel-host \
  "$libdir/libquandrel.so" "$libdir/libquandrel_qt.so" \
  include/quandrel/qt/upload_data_widget.h include/quandrel/control/upload_data.h \
  include/quandrel/hosting/database_location.h include/quandrel/platform/services.h \
  "$libdir/cmake/Quandrel/QuandrelConfig.cmake" "$libdir/cmake/Quandrel/QuandrelConfigVersion.cmake" \
  "$libdir/cmake/Quandrel/QuandrelTargets.cmake" \
  "$libdir/pkgconfig/quandrel.pc" "$libdir/pkgconfig/quandrel-qt.pc" \
  share/applications/quandrel-host.desktop share/icons/hicolor/scalable/apps/quandrel.svg \
  share/doc/quandrel/embedding.md; do
  [[ -e $prefix/$f ]] || fail "not installed: $f"
done
[[ -e $build/lib/libquandrel_designer_plugin.so ]] ||
  fail "the Designer plugin was not built (configure says why)"
find "$prefix" -path '*/qt6/plugins/designer/libquandrel_designer_plugin.so' | grep -q . ||
  fail "the Designer plugin is not installed in Qt's plugin directory"
# The public headers and nothing else: the engine core, the engines, the walk, the journal and
# fileutil stay inside.
public_headers="common/export.h common/failure.h common/variant.h
control/file_list_view.h control/identity.h control/upload_data.h dbase/engine.h messages/alg.h
messages/message_log.h messages/window_geometry.h platform/common_dialog.h platform/event_pump.h
platform/file_dialog.h
platform/message_box.h platform/printer.h platform/services.h platform/settings_store.h
qt/alg_window.h qt/qt_event_pump.h qt/qt_file_dialog.h qt/qt_message_boxes.h qt/qt_printer.h
qt/upload_data_widget.h qt/variant_conversion.h hosting/database_location.h version.h
xmlimport/intake_outcome.h"
installed_headers=$(cd "$prefix/include" && find . -type f | sed 's|^\./||' | sort)
expected_headers=$(tr ' ' '\n' <<<"$public_headers" | sed 's|^|quandrel/|' | sort)
[[ $installed_headers == "$expected_headers" ]] ||
  fail "installed headers differ from the public ones: $(diff <(echo "$expected_headers") <(echo "$installed_headers") | grep '^[<>]' | tr '\n' ' ')"
# The libraries show only the component's own names: no standard template, no SimpleIni.
for library in libquandrel.so libquandrel_qt.so; do
  foreign=$(nm -D --defined-only -C "$prefix/$libdir/$library" | sed 's/^[0-9a-f]* . //' |
    grep -Ev '^(quandrel::|(typeinfo|typeinfo name|vtable|VTT) for quandrel::|(non-)?virtual thunk to quandrel::)' || true)
  [[ -z $foreign ]] || fail "$library exports names not its own: $(head -3 <<<"$foreign")"
done
# Graphviz is loaded when a diagram is drawn, and the core needs no Qt.
needed=$(readelf -d "$prefix/$libdir/libquandrel.so" | grep NEEDED)
! grep -Eq 'libgvc|libcgraph|Qt6' <<<"$needed" || fail "libquandrel links Graphviz or Qt: $needed"

samples() {
  rm -rf "$1" && mkdir -p "$1/ontvangen"
  cp "$source"/examples/ontvangen/*.xml "$1/ontvangen/"
}
sorted_samples=$(cd "$source/examples/ontvangen" && ls *.xml | sort -f)

# pkg-config: a program that opens a database with the core alone.
cat >"$work/core.cpp" <<'CPP'
#include <cstdio>
#include <cstring>
#include <quandrel/hosting/database_location.h>
#include <quandrel/common/failure.h>
#include <quandrel/version.h>
int main(int argc, char** argv) {
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("%d.%d.%d %s\n", QUANDREL_VERSION_MAJOR, QUANDREL_VERSION_MINOR,
                    QUANDREL_VERSION_PATCH, QUANDREL_VERSION_STRING);
        return 0;
    }
    try {
        auto opened = quandrel::apps::openDatabase(argv[argc - 1]);
        std::printf("%zu\n", quandrel::apps::ensureHeadTables(opened).size());
    } catch (const quandrel::Failure& f) {
        std::printf("%s\n", f.description().c_str());
        return 1;
    }
}
CPP
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++20 $flags "$work/core.cpp" -o "$work/core" $(pkg-config --cflags --libs quandrel) \
  -Wl,-rpath,"$prefix/$libdir" || fail "compile with pkg-config's flags"
[[ $("$work/core" "$work/core.sqlite") == 3 ]] || fail "the core program did not make the head tables"
version=$(pkg-config --modversion quandrel)
[[ $("$work/core" --version) == "$version $version" ]] ||
  fail "version.h says $("$work/core" --version), the package $version"
pkg-config --exists 'quandrel-qt >= 0.3' || fail "quandrel-qt.pc"
# A widget program with nothing but pkg-config's flags, from a build that turns Debian's
# default PIE off: Debian's Qt (reduced relocations) refuses code that is not
# position-independent, so quandrel-qt.pc must carry -fPIC.
cat >"$work/widget.cpp" <<'CPP'
#include <QApplication>
#include <quandrel/qt/upload_data_widget.h>
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    quandrel::qt::UploadData widget;
    return widget.lstFilenames()->count();
}
CPP
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++20 -fno-pie $flags "$work/widget.cpp" -o "$work/widget" $(pkg-config --cflags --libs quandrel-qt) \
  -Wl,-rpath,"$prefix/$libdir" || fail "compile a widget program with pkg-config's flags"
ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 "$work/widget" || fail "the widget program ended with $?"

# CMake: the core alone, found where Qt cannot be found.
mkdir -p "$work/core-cmake"
cp "$work/core.cpp" "$work/core-cmake/core.cpp"
cat >"$work/core-cmake/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(CoreOnly LANGUAGES CXX)
find_package(Quandrel REQUIRED COMPONENTS core)
add_executable(core core.cpp)
target_link_libraries(core PRIVATE Quandrel::core)
CMAKE
cmake -S "$work/core-cmake" -B "$work/core-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON \
  >"$work/core-configure.log" || { cat "$work/core-configure.log"; fail "configure with the core alone"; }
cmake --build "$work/core-build" >"$work/core-build.log" ||
  { cat "$work/core-build.log"; fail "build with the core alone"; }
[[ $("$work/core-build/core" "$work/core-cmake.sqlite") == 3 ]] || fail "the CMake core program"

# The example host, out of the source tree, against the installed package only.
cmake -S "$source/examples/host" -B "$work/example" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON >"$work/configure.log" ||
  { cat "$work/configure.log"; fail "configure the example host"; }
grep -q "$prefix" "$work/example/CMakeCache.txt" || fail "Quandrel was not found in the prefix"
cmake --build "$work/example" >"$work/build.log" || { cat "$work/build.log"; fail "build the example host"; }
samples "$work/run"
# Qt's own allocations that live until exit are not the example's.
listed=$(ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 \
  "$work/example/example-host" "$work/run/db.sqlite" "$work/run/ontvangen" --list)
[[ $listed == "$sorted_samples" ]] || fail "the example listed: $listed"
# Qt's Dutch translation is loaded: the questions' buttons say Ja and Nee.
buttons=$(ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 "$work/example/example-host" --buttons)
[[ $buttons == "Ja Nee" ]] || fail "the example's question buttons say: $buttons"
echo "installed, found and built against in $prefix"
