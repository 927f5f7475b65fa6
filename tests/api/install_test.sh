#!/bin/sh
# libvellora-judge installed by its two components into a new prefix, as a
# C program's build finds it: the header and the library through
# pkg-config alone, compiled and linked by the system's C compiler, then
# run on the samples (judge_check.c). Also checks what the components hold.
# Usage: install_test.sh CMAKE CC BUILD_DIR SOURCE_DIR VERSION [SANITIZERS]
# (a sanitizer build's library needs its program built with the same)
set -eu
cmake=$1 cc=$2 build=$3 source=$4 version=$5
# (and, the library being C++, with the C++ part of their runtime)
sanitize=${6:+-fsanitize=$6 -fsanitize-link-c++-runtime -lstdc++}

status=0
fail() { echo "FAIL: $*"; status=1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
for component in judge-library judge-dev; do
  "$cmake" --install "$build" --component "$component" --prefix "$prefix" >/dev/null
done

files=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's,/lib/[^/]*-linux-[^/]*/,/lib/TRIPLE/,' | LC_ALL=C sort)
[ "$files" = "./include/vellora_judge.h
./lib/TRIPLE/libvellora-judge.so
./lib/TRIPLE/libvellora-judge.so.1
./lib/TRIPLE/libvellora-judge.so.1.0.0
./lib/TRIPLE/pkgconfig/vellora-judge.pc" ] ||
  [ "$files" = "./include/vellora_judge.h
./lib/libvellora-judge.so
./lib/libvellora-judge.so.1
./lib/libvellora-judge.so.1.0.0
./lib/pkgconfig/vellora-judge.pc" ] || fail "installed files: $files"

PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name vellora-judge.pc)")
export PKG_CONFIG_PATH
[ "$(pkg-config --modversion vellora-judge)" = "$version" ] || fail "pkg-config's version"
flags=$(pkg-config --cflags --libs vellora-judge)
libdir=$(pkg-config --variable=libdir vellora-judge)
# shellcheck disable=SC2086
"$cc" -std=c11 -Wall -Wextra -Werror -pthread $sanitize -DVELLORA_EXPECTED_VERSION="\"$version\"" \
  -o "$work/judge_check" "$source/tests/api/judge_check.c" $flags -Wl,-rpath,"$libdir" ||
  fail "judge_check.c does not build against the installed header and library"
if [ -x "$work/judge_check" ]; then
  # The library says nothing on standard streams: the program's own line
  # is all there is.
  "$work/judge_check" "$source/samples" >"$work/out" 2>"$work/err" || status=1
  cat "$work/err"
  [ "$(cat "$work/out")" = "libvellora-judge: every check passed" ] && [ ! -s "$work/err" ] ||
    fail "judge_check printed: $(cat "$work/out" "$work/err")"
  # The program loads the installed library, not the build's.
  loaded=$(ldd "$work/judge_check" | sed -n 's/.*libvellora-judge.so.1 => \([^ ]*\).*/\1/p')
  case $loaded in
    "$prefix"/*) ;;
    *) fail "judge_check loads libvellora-judge from '$loaded'" ;;
  esac
fi
exit $status
