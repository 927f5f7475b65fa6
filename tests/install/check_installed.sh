#!/bin/sh
# What an installed vellora must do with nothing of its build around: run
# from PREFIX/bin in a bare environment (its libraries found through its own
# run path), name the project's version, judge and convert the samples
# (iconv's modules found), and be found by `man vellora` and by
# bash-completion from PATH and HOME alone, as a user's shell finds them.
# As root it also runs the tool as an unprivileged user (nobody).
# Usage: check_installed.sh PREFIX VERSION SAMPLES [EMULATOR...]
# HOME is the user's home: a prefix of ~/.local is found from there.
set -eu
prefix=$1 version=$2 samples=$3
shift 3
emulator="$*"

status=0
fail() { echo "FAIL: $*"; status=1; }

# The samples in a folder of their own that any user may read.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
for name in gbk.txt big5.txt utf16le-bom.txt utf8.txt; do
  cp "$samples/$name" "$work/"
  chmod 644 "$work/$name"
done
cd "$work"

# A login's bare environment: HOME, and a PATH with the prefix's bin/ first.
bare() { env -i HOME="$HOME" PATH="$prefix/bin:/usr/bin:/bin" "$@"; }

as=""  # setpriv's command line while the jobs run as another user
tool() {  # the installed tool as found on PATH (by its path under an emulator)
  if [ -n "$emulator" ]; then
    # shellcheck disable=SC2086
    $as env -i HOME="$HOME" PATH="$prefix/bin:/usr/bin:/bin" $emulator "$prefix/bin/vellora" "$@"
  else
    $as env -i HOME="$HOME" PATH="$prefix/bin:/usr/bin:/bin" vellora "$@"
  fi
}

jobs() {  # jobs WHO: the tool's own work, as WHO
  expected="vellora $version (libVellora_common $version)"
  first=$(tool --version 2>&1 | head -n 1)
  [ "$first" = "$expected" ] || fail "$1: --version says '$first', expected '$expected'"
  verdicts=$(tool detect gbk.txt big5.txt utf16le-bom.txt 2>&1) || true
  [ "$verdicts" = "GBK 1 gbk.txt
BIG5 4 big5.txt
UNICODE 2 utf16le-bom.txt" ] || fail "$1: detect says: $verdicts"
  tool convert gbk.txt 2>&1 | cmp -s - utf8.txt || fail "$1: convert gbk.txt differs from the UTF-8 sample"
}

jobs "$(id -un)"
if [ "$(id -u)" -eq 0 ]; then
  as="setpriv --reuid=65534 --regid=65534 --clear-groups"
  if $as test -x "$prefix/bin/vellora" -a -r gbk.txt; then
    jobs nobody
  else
    echo "skipped as nobody: $prefix/bin/vellora or $work is closed to that user"
  fi
  as=""
fi

# man finds the page from PATH: PREFIX/bin's sibling share/man.
page=$(bare man -w vellora 2>&1) || true
[ "$page" = "$prefix/share/man/man1/vellora.1.gz" ] ||
  fail "man -w vellora finds '$page', not $prefix/share/man/man1/vellora.1.gz"
warnings=$(bare man --warnings vellora 2>&1 >/dev/null) || warnings="$warnings (status $?)"
[ -z "$warnings" ] || fail "man --warnings vellora: $warnings"

# bash-completion loads it on first use, from ~/.local/share or /usr/share
# (XDG_DATA_DIRS' default), and it completes the commands.
[ -f "$prefix/share/bash-completion/completions/vellora" ] ||
  fail "no $prefix/share/bash-completion/completions/vellora"
# shellcheck disable=SC2016  # bash expands them
words=$(bare bash -c '
  . /usr/share/bash-completion/bash_completion
  __load_completion vellora || exit 1
  complete=$(complete -p vellora) && function=${complete#*-F } && function=${function%% *}
  COMP_WORDS=(vellora de) COMP_CWORD=1
  "$function" vellora de vellora
  printf "%s\n" "${COMPREPLY[@]}"' 2>&1) || words="(bash-completion finds no completion of vellora) $words"
printf '%s\n' "$words" | grep -qx detect || fail "completing 'vellora de' gives: $words"

[ $status -ne 0 ] || echo "ok: $prefix/bin/vellora runs, detects, converts; man and bash-completion find it"
exit $status
