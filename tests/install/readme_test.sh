#!/bin/sh
# The README's install lines (its part "Installing the tool"), run as they
# stand there, from the repository's root:
#  - every line but apt's runs here with HOME a new folder, so that
#    ~/.local is a new prefix, which then holds a tool that works on its own
#    (check_installed.sh);
#  - scripts/demo names the tool it built, and its own install line works;
#  - the line that installs the Debian package (apt ...) runs in a clean
#    Debian 12 root (debian_root.sh, kept under build/), with the package at
#    the same relative path there. apt brings what it depends on from
#    Debian's archive (android-liblog is not there before), and the tool is
#    checked in the root as /usr/bin/vellora; the README's C and Python
#    examples run there on the judge's packages (readme_examples.sh). This
#    part needs root;
#  - every package made passes lintian without an error (lintian_test.sh).
# Usage: tests/install/readme_test.sh
set -eu
cd "$(dirname "$0")/../.."
repo=$(pwd)
here=$repo/tests/install

status=0
fail() { echo "FAIL: $*"; status=1; }

version=$(sed -n 's/^project(Vellora_common VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
lines=$(awk '/^### Installing the tool$/ { part = 1; next }
             part && /^#/ { exit }
             part && /^```/ { fence = !fence; next }
             part && fence' README.md)
[ -n "$lines" ] || { echo "FAIL: README.md has no install lines under 'Installing the tool'"; exit 1; }

scratch=$repo/build/install-test
rm -rf "$scratch"
mkdir -p "$scratch"
chmod 755 "$scratch"
home=$scratch/home
mkdir -m 755 "$home"

# The lines, here; apt's are kept for the root. What each says is shown,
# and kept in the log.
printf '%s\n' "$lines" | grep '^apt ' >"$scratch/apt-lines" || true
printf '%s\n' "$lines" | grep -v '^apt ' >"$scratch/lines" || true
while IFS= read -r line; do
  echo "\$ $line"
  HOME=$home sh -eu -c "$line" </dev/null >"$scratch/said" 2>&1 || fail "the README's line failed: $line"
  cat "$scratch/said"
  cat "$scratch/said" >>"$scratch/log"
done <"$scratch/lines"
HOME=$home sh "$here/check_installed.sh" "$home/.local" "$version" samples || status=1

# What scripts/demo says: where the tool is, and a line that installs it.
tool=$repo/build/tool/tools/vellora
grep -qF "The tool is $tool " "$scratch/log" || fail "scripts/demo does not say where the tool is ($tool)"
[ -x "$tool" ] || fail "scripts/demo named $tool, which is not there"
demo_line=$(sed -n 's/^  \(cmake --install .*\)$/\1/p' "$scratch/log")
second=$scratch/second-home
mkdir -m 755 "$second"
if [ -z "$demo_line" ]; then
  fail "scripts/demo does not say how to install the tool"
elif HOME=$second sh -eu -c "$demo_line" >/dev/null; then
  HOME=$second sh "$here/check_installed.sh" "$second/.local" "$version" samples || status=1
else
  fail "scripts/demo's install line failed: $demo_line"
fi

# Every package the README's line made passes lintian without an error.
sh "$here/lintian_test.sh" build/tool/*.deb || status=1

# The Debian package, in a clean root.
if [ ! -s "$scratch/apt-lines" ]; then
  fail "README.md installs no Debian package"
elif [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the Debian package's install in a clean root needs root (debootstrap, chroot)"
else
  root=$scratch/root
  sh "$here/debian_root.sh" "$repo/build/debian-12-root" "$root"
  in_root() { chroot "$root" env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
  in_root dpkg-query -W android-liblog >/dev/null 2>&1 &&
    fail "the clean root has android-liblog before the package is installed"
  mkdir -p "$root/src/tests" "$root/src/build/tool"
  cp -r samples "$root/src/"
  cp -r tests/install "$root/src/tests/"
  cp build/tool/*.deb "$root/src/build/tool/"  # the package, where the README names it
  in_root apt-get update -qq || fail "apt-get update failed in the clean root"
  while IFS= read -r line; do
    echo "\$ $line      # in the clean root"
    in_root sh -c "cd /src && DEBIAN_FRONTEND=noninteractive $line" </dev/null ||
      fail "the README's line failed in the clean root: $line"
  done <"$scratch/apt-lines"
  # The README's C and Python examples there too, with its apt lines for
  # the judge's packages, on a C compiler and pkg-config from Debian.
  cp README.md "$root/src/"
  in_root sh -c "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends gcc libc6-dev pkg-config >/dev/null" ||
    fail "cannot install a C compiler in the clean root"
  in_root sh /src/tests/install/readme_examples.sh /src/README.md /src/samples root /src/build/tool ||
    status=1
  in_root dpkg-query -W libvellora-judge1 libvellora-judge-dev python3-vellora ||
    fail "the judge's packages are not installed"
  rm -rf "$root/src/build"  # nothing of the build is left to lean on
  in_root dpkg-query -W vellora android-liblog || fail "the package or its dependency is not installed"
  in_root sh /src/tests/install/check_installed.sh /usr "$version" /src/samples || status=1
fi

[ $status -ne 0 ] || rm -rf "$scratch"
exit $status
