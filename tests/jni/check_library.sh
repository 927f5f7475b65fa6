#!/bin/sh
# Checks the built shared object: its soname, that it exports exactly the
# library's interface, and that loading it runs none of its own code (no
# .init_array entries beyond those the toolchain puts in every shared object,
# measured on an empty one built alongside).
# Usage: check_library.sh NM READELF LIBRARY BASELINE
set -eu
nm=$1 readelf=$2 lib=$3 baseline=$4

expected="Java_com_quenmark_Vellora_JNI_Common_DataDecode
Java_com_quenmark_Vellora_JNI_Common_DataEncode
Java_com_quenmark_Vellora_JNI_Common_GetTxtEncodeType
data_decode
data_encode"

status=0
fail() { echo "FAIL: $*"; status=1; }

soname=$("$readelf" -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\].*/\1/p')
[ "$soname" = "libVellora_common.so" ] || fail "soname is '$soname'"

actual=$("$nm" -D --defined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  fail "exports differ from the interface"
  printf '%s\n' "$expected" > "${TMPDIR:-/tmp}/expected.$$"
  printf '%s\n' "$actual" | diff "${TMPDIR:-/tmp}/expected.$$" - || true
  rm -f "${TMPDIR:-/tmp}/expected.$$"
fi

section_size() {
  hex=$("$readelf" -S -W "$1" | awk -v s="$2" '{ for (i = 1; i < NF; i++) if ($i == s) { print $(i + 4); exit } }')
  echo $((0x${hex:-0}))
}
for s in .init_array .fini_array; do
  own=$(section_size "$lib" "$s")
  base=$(section_size "$baseline" "$s")
  [ "$own" -le "$base" ] || fail "$s holds $own bytes, an empty library $base"
done
if "$nm" "$lib" | grep -q '_GLOBAL__sub_I'; then fail "global constructors: $("$nm" "$lib" | grep _GLOBAL__sub_I)"; fi

[ $status -eq 0 ] && echo "libVellora_common.so: soname, exports and load-time code as expected"
exit $status
