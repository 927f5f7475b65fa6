#!/bin/sh
# A clean Debian 12 root to install a package into: debootstrap's smallest
# system (the essential packages and apt) with what a user reads a tool's
# manual and completion with (man-db, bash-completion), and nothing that
# the tool itself needs. It is made once into CACHE (about a minute) and
# kept; each call gives a fresh copy at ROOT (seconds) that reaches Debian's
# archive through this machine's resolver, and whose apt takes yes for an
# answer and runs dpkg without a terminal, as no one is there.
# Usage: debian_root.sh CACHE ROOT      (as root)
set -eu
cache=$1 root=$2

recipe="debootstrap --variant=minbase --include=man-db,bash-completion bookworm"
if [ "$(cat "$cache.recipe" 2>/dev/null)" != "$recipe" ]; then
  echo "Making a clean Debian 12 root in $cache (kept for the next runs)"
  rm -rf "$cache" "$cache.new" "$cache.recipe"
  mkdir -p "$(dirname "$cache")"
  if ! $recipe "$cache.new" >"$cache.log" 2>&1; then
    tail -n 30 "$cache.log" >&2
    echo "debian_root: debootstrap failed (the log is in $cache.log)" >&2
    exit 1
  fi
  chroot "$cache.new" apt-get clean  # the packages it was made from
  mv "$cache.new" "$cache"
  echo "$recipe" >"$cache.recipe"
fi

rm -rf "$root"
mkdir -p "$(dirname "$root")"
cp -a "$cache" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
printf '%s\n' 'APT::Get::Assume-Yes "true";' 'Dpkg::Use-Pty "false";' \
  >"$root/etc/apt/apt.conf.d/90unattended"
