#!/bin/sh
# Checks libvellora-judge as built: its soname, that it exports exactly the
# functions of vellora_judge.h (under the version node VELLORA_JUDGE_1, so a
# later interface can add a node), that it is hardened as a system library
# is (full RELRO, no executable stack) and that its run path holds no empty
# entry, which the loader would read as the working directory.
# Usage: check_library.sh NM READELF LIBRARY
set -eu
nm=$1 readelf=$2 lib=$3

expected="vellora_convert@@VELLORA_JUDGE_1
vellora_convert_stream@@VELLORA_JUDGE_1
vellora_judge@@VELLORA_JUDGE_1
vellora_judge_version@@VELLORA_JUDGE_1"

status=0
fail() { echo "FAIL: $*"; status=1; }

soname=$("$readelf" -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\].*/\1/p')
[ "$soname" = "libvellora-judge.so.1" ] || fail "soname is '$soname'"

actual=$("$nm" -D --defined-only "$lib" | awk '$2 != "A" {print $NF}' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  fail "exports differ from vellora_judge.h's functions"
  printf '%s\n' "$expected" >"${TMPDIR:-/tmp}/expected.$$"
  printf '%s\n' "$actual" | diff "${TMPDIR:-/tmp}/expected.$$" - || true
  rm -f "${TMPDIR:-/tmp}/expected.$$"
fi

"$readelf" -d "$lib" | grep -q 'BIND_NOW\|FLAGS_1.*NOW' || fail "not linked with -z now"
"$readelf" -l -W "$lib" | grep -q GNU_RELRO || fail "no RELRO segment"
"$readelf" -l -W "$lib" | awk '$1 == "GNU_STACK" && $7 ~ /E/ { bad = 1 } END { exit bad }' ||
  fail "executable stack"
runpath=$("$readelf" -d "$lib" | sed -n 's/.*(RUNPATH).*\[\(.*\)\].*/\1/p')
case ":$runpath:" in
  *::*) fail "run path '$runpath' has an empty entry" ;;
esac

[ $status -eq 0 ] && echo "libvellora-judge.so.1: soname, exports and hardening as expected"
exit $status
