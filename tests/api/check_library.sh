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
. "$(dirname "$0")/../support/shared_object_checks.sh"

soname=$("$readelf" -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\].*/\1/p')
[ "$soname" = "libvellora-judge.so.1" ] || fail "soname is '$soname'"

check_exports "$lib" "$expected" \
  "$("$nm" -D --defined-only "$lib" | awk '$2 != "A" {print $NF}' | LC_ALL=C sort)"
check_hardening "$lib"
runpath=$("$readelf" -d "$lib" | sed -n 's/.*(RUNPATH).*\[\(.*\)\].*/\1/p')
case ":$runpath:" in
  *::*) fail "run path '$runpath' has an empty entry" ;;
esac

[ $status -eq 0 ] && echo "libvellora-judge.so.1: soname, exports and hardening as expected"
exit $status
