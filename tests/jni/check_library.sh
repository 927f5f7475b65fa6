#!/bin/sh
# Checks the built shared object: its soname, that it exports exactly the
# library's interface, and that loading it runs none of its own code (no
# .init_array entries beyond those the toolchain puts in every shared object,
# measured on an empty one built alongside), and that it is hardened as the
# Android loader expects: full RELRO with immediate binding, no executable stack.
# Usage: check_library.sh NM READELF LIBRARY BASELINE [ELF-CLASS MACHINE]
set -eu
nm=$1 readelf=$2 lib=$3 baseline=$4 machine=${5:-}

expected="Java_com_quenmark_Vellora_JNI_Common_DataDecode
Java_com_quenmark_Vellora_JNI_Common_DataEncode
Java_com_quenmark_Vellora_JNI_Common_FileLoadDataCRC
Java_com_quenmark_Vellora_JNI_Common_FileSaveDataCRC
Java_com_quenmark_Vellora_JNI_Common_GetTxtEncodeType
crc16_get_value
data_decode
data_encode"

status=0
fail() { echo "FAIL: $*"; status=1; }
. "$(dirname "$0")/../support/shared_object_checks.sh"

if [ -n "$machine" ]; then
  actual_machine=$("$readelf" -h "$lib" | awk -F: '/Class:/ { gsub(/^ +/, "", $2); c = $2 }
                                                 /Machine:/ { gsub(/^ +/, "", $2); m = $2 }
                                                 END { print c " " m }')
  [ "$actual_machine" = "$machine" ] || fail "built for '$actual_machine', expected '$machine'"
fi

soname=$("$readelf" -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\].*/\1/p')
[ "$soname" = "libVellora_common.so" ] || fail "soname is '$soname'"

check_exports "$lib" "$expected" \
  "$("$nm" -D --defined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | LC_ALL=C sort)"
check_hardening "$lib"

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
