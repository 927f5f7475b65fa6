# What the checks of a shipped shared object share (sourced by
# tests/jni/check_library.sh and tests/api/check_library.sh, which define
# fail and nm, readelf): its exports against a list, and the hardening a
# system library has.

# check_exports LIB EXPECTED ACTUAL: the exports, one a line, sorted.
check_exports() {
  if [ "$3" != "$2" ]; then
    fail "exports of $1 differ from the interface"
    printf '%s\n' "$2" >"${TMPDIR:-/tmp}/expected.$$"
    printf '%s\n' "$3" | diff "${TMPDIR:-/tmp}/expected.$$" - || true
    rm -f "${TMPDIR:-/tmp}/expected.$$"
  fi
}

# check_hardening LIB: full RELRO with immediate binding, no executable stack.
check_hardening() {
  "$readelf" -d "$1" | grep -q 'BIND_NOW\|FLAGS_1.*NOW' || fail "not linked with -z now"
  "$readelf" -l -W "$1" | grep -q GNU_RELRO || fail "no RELRO segment"
  "$readelf" -l -W "$1" | awk '$1 == "GNU_STACK" && $7 ~ /E/ { bad = 1 } END { exit bad }' ||
    fail "executable stack"
}
