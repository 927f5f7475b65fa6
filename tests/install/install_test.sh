#!/bin/sh
# This build installed as the README says, into ~/.local of a new home:
#   cmake --install BUILD --component vellora --prefix ~/.local
# It installs the tool, its manual page and its completion and nothing else;
# the tool's run path holds only absolute folders outside the build and the
# sources (an empty entry would be the working directory), so that what it
# loads is the system's; then it does what an installed tool must
# (check_installed.sh).
# Usage: install_test.sh CMAKE READELF BUILD_DIR SOURCE_DIR VERSION [EMULATOR...]
set -eu
cmake=$1 readelf=$2 build=$3 source=$4 version=$5
shift 5
here=$(cd "$(dirname "$0")" && pwd)

status=0
fail() { echo "FAIL: $*"; status=1; }

HOME=$(mktemp -d)
export HOME
trap 'rm -rf "$HOME"' EXIT
chmod 755 "$HOME"  # for the unprivileged run
prefix=$HOME/.local
"$cmake" --install "$build" --component vellora --prefix "$prefix" >/dev/null

files=$(cd "$prefix" && find . -type f | LC_ALL=C sort)
[ "$files" = "./bin/vellora
./share/bash-completion/completions/vellora
./share/man/man1/vellora.1.gz" ] || fail "installed files: $files"

runpath=$("$readelf" -d "$prefix/bin/vellora" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\].*/\2/p')
rest=${runpath:+$runpath:}
while [ -n "$rest" ]; do
  entry=${rest%%:*}
  rest=${rest#*:}
  case $entry in
    "") fail "run path '$runpath' has an empty entry: the working directory" ;;
    "$build" | "$build"/* | "$source" | "$source"/*) fail "run path '$runpath' names the build: $entry" ;;
    /*) ;;
    *) fail "run path '$runpath' has a relative entry: $entry" ;;
  esac
done

sh "$here/check_installed.sh" "$prefix" "$version" "$source/samples" "$@" || status=1
exit $status
