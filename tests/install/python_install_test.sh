#!/bin/sh
# The Python module installed by cmake --install (components judge-library
# and python) for each kind of prefix, found as that prefix's users find
# it: PYTHON alone, nothing of the build around, no LD_LIBRARY_PATH.
#   ~/.local of a new home   its user site, lib/pythonX.Y/site-packages:
#                            imported from HOME alone, as root and as nobody
#   /usr (under DESTDIR)     lib/python3/dist-packages, no run path (the package's)
#   /usr/local (DESTDIR)     lib/pythonX.Y/dist-packages, on PYTHON's own path
#   any other prefix         lib/pythonX.Y/site-packages, which the install
#                            names for PYTHONPATH; imported with that alone
# Usage: python_install_test.sh CMAKE READELF BUILD_DIR PYTHON SAMPLES
set -eu
cmake=$1 readelf=$2 build=$3 python=$4 samples=$5

status=0
fail() { echo "FAIL: $*"; status=1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$samples/gbk.txt" "$work/gbk.txt"
chmod 644 "$work/gbk.txt"
cd "$work"
version=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')

install() {  # install PREFIX [DESTDIR]: both components; what the install said
  for component in judge-library python; do
    DESTDIR=${2:-} "$cmake" --install "$build" --component "$component" --prefix "$1"
  done >"$work/said" 2>&1 || { fail "cmake --install --prefix $1: $(cat "$work/said")"; return 1; }
}

# The installed module at work, with nothing but HOME (and the PYTHONPATH given).
check='import sys, vellora
print(vellora.__file__)
data = open("gbk.txt", "rb").read()
assert vellora.detect(data).charset == "GBK" and vellora.decode(data).startswith("\u6e05"), "wrong answers"'
works() {  # works WHO PACKAGE PYTHONPATH [setpriv...]
  who=$1 package=$2 path=$3
  shift 3
  said=$("$@" env -i HOME="$HOME" ${path:+PYTHONPATH="$path"} "$python" -c "$check" 2>&1) ||
    { fail "$who: import vellora: $said"; return; }
  [ "$said" = "$package/__init__.py" ] || fail "$who: imported $said, not $package"
}

# runpath FILE: the module's run path, empty where it has none.
runpath() {
  "$readelf" -d "$1" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\].*/\2/p'
}
native() { find "$1" -name '_native*.so'; }

# ~/.local: the user site, for this user and for nobody.
HOME=$work/home
export HOME
mkdir -m 755 "$HOME"
if install "$HOME/.local"; then
  package=$HOME/.local/lib/python$version/site-packages/vellora
  works "$(id -un)" "$package" ""
  if [ "$(id -u)" -eq 0 ]; then
    if setpriv --reuid=65534 --regid=65534 --clear-groups test -r "$package/__init__.py"; then
      works nobody "$package" "" setpriv --reuid=65534 --regid=65534 --clear-groups
    else
      echo "skipped as nobody: $work is closed to that user"
    fi
  fi
fi

# /usr, as the Debian package has it: no run path.
if install /usr "$work/root"; then
  module=$(native "$work/root/usr/lib/python3/dist-packages/vellora")
  [ -n "$module" ] || fail "/usr: no module in lib/python3/dist-packages/vellora"
  [ -z "$module" ] || [ -z "$(runpath "$module")" ] || fail "/usr: run path $(runpath "$module")"
fi

# /usr/local: where PYTHON looks under it.
if install /usr/local "$work/root"; then
  site=/usr/local/lib/python$version/dist-packages
  [ -f "$work/root$site/vellora/__init__.py" ] || fail "/usr/local: not in $site"
  "$python" -c 'import sys; sys.exit(sys.argv[1] not in sys.path)' "$site" ||
    fail "/usr/local: $python does not look in $site"
fi

# Another prefix: the install names the folder, and that on PYTHONPATH finds it.
other=$work/other
if install "$other"; then
  site=$other/lib/python$version/site-packages
  grep -qF "PYTHONPATH=$site finds the package" "$work/said" ||
    fail "the install into $other does not name PYTHONPATH=$site: $(cat "$work/said")"
  works "PYTHONPATH=$site" "$site/vellora" "$site"
fi

[ $status -ne 0 ] || echo "ok: the module is found where each prefix's Python looks"
exit $status
