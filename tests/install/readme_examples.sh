#!/bin/sh
# The README's "Use it from C" and "Use it from Python", run as they stand:
# each part's program (the ```c block saved as the file its first comment
# names, the ```python block as example.py) and its ```sh lines, run from a
# copy of the samples, must print exactly the part's ```text block.
#   prefix BUILD: the apt lines become cmake --install of the packages'
#     components into a new prefix, found through PKG_CONFIG_PATH,
#     LD_LIBRARY_PATH and PYTHONPATH (the CTest test, every host build);
#   root: the lines run as they are, as root in a clean Debian root with
#     the packages at ./build/tool (readme_test.sh).
# Usage: readme_examples.sh README SAMPLES prefix CMAKE BUILD
#        readme_examples.sh README SAMPLES root PACKAGES_DIR
set -eu
readme=$1 samples=$2 mode=$3

status=0
fail() { echo "FAIL: $*"; status=1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$samples" "$work/samples"
if [ "$mode" = prefix ]; then
  cmake=$4 build=$5
  prefix=$work/prefix
else
  mkdir "$work/build"
  ln -s "$4" "$work/build/tool"  # where the README's apt lines find the packages
fi

# block PART KIND: the first ```KIND block of the README's part "## PART".
block() {
  awk -v part="## $1" -v kind="$2" '
    $0 == part { inside = 1; next }
    inside && /^## / { exit }
    inside && !fence && $0 == "```" kind { fence = 1; next }
    inside && fence && $0 == "```" { exit }
    inside && fence { print }' "$readme"
}

# The components a package's apt line stands for.
components_of() {
  case $1 in
    *libvellora-judge1_*) echo judge-library ;;
    *libvellora-judge-dev_*) echo judge-dev ;;
    *python3-vellora_*) echo python ;;
    *) echo "unknown package $1" >&2; return 1 ;;
  esac
}

run_line() {
  line=$1
  case "$mode:$line" in
    prefix:"apt install "*)
      for deb in ${line#apt install }; do
        for component in $(components_of "$deb"); do
          "$cmake" --install "$build" --component "$component" --prefix "$prefix" >/dev/null
        done
      done
      libdir=$(dirname "$(find "$prefix" -name 'libvellora-judge.so.1' | head -n 1)")
      PKG_CONFIG_PATH=$libdir/pkgconfig LD_LIBRARY_PATH=$libdir
      export PKG_CONFIG_PATH LD_LIBRARY_PATH
      # A prefix of its own, where Python does not look: the folder the
      # install put the package in.
      package=$(find "$prefix" -path '*/vellora/__init__.py' | head -n 1)
      [ -z "$package" ] || export PYTHONPATH="${package%/vellora/__init__.py}"
      ;;
    root:"apt install "*)
      DEBIAN_FRONTEND=noninteractive sh -c "$line" >/dev/null ;;
    *) sh -c "$line" ;;
  esac
}

cd "$work"
for part in "Use it from C:c" "Use it from Python:python"; do
  name=${part%:*} kind=${part#*:}
  program=$(block "$name" "$kind")
  lines=$(block "$name" sh)
  expected=$(block "$name" text)
  [ -n "$program" ] && [ -n "$lines" ] && [ -n "$expected" ] ||
    { fail "README.md's part '$name' lacks its $kind, sh or text block"; continue; }
  if [ "$kind" = c ]; then
    file=$(printf '%s\n' "$program" | sed -n '1s,^/\* \([a-z_]*\.c\):.*,\1,p')
  else
    file=example.py
  fi
  [ -n "$file" ] || { fail "'$name': the program's first comment names no file"; continue; }
  printf '%s\n' "$program" >"$work/$file"
  # The lines run in this shell, so that what an install line exports holds
  # for the next; what the last one prints is what the part shows.
  failed=""
  while IFS= read -r line; do
    run_line "$line" >"$work/said" 2>&1 || { failed=$line; break; }
  done <<LINES
$lines
LINES
  said=$(cat "$work/said")
  [ -z "$failed" ] || { fail "'$name': the line failed: $failed: $said"; continue; }
  [ "$said" = "$expected" ] || fail "'$name' printed:
$said
and the README shows:
$expected"
done
[ $status -ne 0 ] || echo "the README's C and Python examples print what it shows"
exit $status
