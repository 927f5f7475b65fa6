#!/bin/sh
# Every Debian package the build made passes lintian without an error (its
# warnings are shown). What lintian would call an error and is not one is
# told in the package's own overrides (cmake/debian/lintian-overrides.in).
# Usage: lintian_test.sh PACKAGE.deb...
set -eu
[ $# -gt 0 ] || { echo "FAIL: no package to check"; exit 1; }
command -v lintian >/dev/null || { echo "FAIL: lintian is not installed (scripts/ensure-packages package)"; exit 1; }
# lintian's check of manual pages leaves man's database files in the
# temporary folder: it gets one of its own, removed after.
TMPDIR=$(mktemp -d)
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
status=0
for deb in "$@"; do
  if lintian --fail-on error --tag-display-limit 0 "$deb"; then
    echo "lintian: $(basename "$deb"): no error"
  else
    echo "FAIL: lintian finds errors in $(basename "$deb")"
    status=1
  fi
done
exit $status
