#!/usr/bin/env bash
# Builds the Debian packages with CPack, has lintian check them (no error,
# no warning), unpacks the commands' package with dpkg-deb into a
# temporary root, checks what it holds and runs the binary from there.
#   package_test.sh <build dir> <sample file> <expected result> <expected status>
set -eu
build=$1 sample=$2 expected=$3 level=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/zorvek_*.deb)
dev=$(ls "$work"/out/libzorvek-dev_*.deb)
# The Python module's package, when the build made the module.
python=$(ls "$work"/out/python3-zorvek_*.deb 2>/dev/null || true)

command -v lintian >/dev/null || { echo "lintian is not installed (apt-get install lintian)"; exit 1; }
# Overrides in the package are honoured; nothing else may be reported.
if ! lintian --fail-on error,warning \
  "$deb" "$dev" $python >"$work/lintian.log" 2>&1; then
  echo "lintian:"; cat "$work/lintian.log"; exit 1
fi

dpkg-deb -f "$deb" Package Depends | grep -q '^Package: zorvek$'
root=$work/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/zorvek usr/share/man/man1/zorvek.1.gz \
  usr/bin/zorvek-scan usr/share/man/man1/zorvek-scan.1.gz \
  usr/share/bash-completion/completions/zorvek-scan \
  usr/share/bash-completion/completions/zorvek usr/share/doc/zorvek/copyright \
  usr/share/doc/zorvek/changelog.Debian.gz; do
  [ -f "$root/$f" ] || { echo "missing from $deb: $f"; dpkg-deb -c "$deb"; exit 1; }
done
grep -q '^MIT License' "$root/usr/share/doc/zorvek/copyright"
# The command's package holds no library files; those are in libzorvek-dev.
if dpkg-deb -c "$deb" | grep -q 'usr/include\|\.a$'; then
  echo "library files in $deb"; exit 1
fi
dpkg-deb -c "$dev" | grep -q 'usr/include/zorvek/zorvek.h'
dpkg-deb -c "$dev" | grep -q 'usr/lib/.*cmake/zorvek/zorvekConfig.cmake'

set +e
output=$("$root/usr/bin/zorvek" "$sample")
status=$?
"$root/usr/bin/zorvek" >/dev/null </dev/null
help_status=$?
set -e
case $output in
  *" - $expected") ;;
  *) echo "zorvek $sample printed: $output (expected ... - $expected)"; exit 1 ;;
esac
[ "$status" -eq "$level" ] || { echo "exit status $status, expected $level"; exit 1; }
[ "$help_status" -eq 254 ] || { echo "help screen exit status $help_status"; exit 1; }
# The scanner from the package gives the same answer, as its text line.
scan_line=$("$root/usr/bin/zorvek-scan" -f text "$sample")
[ "$scan_line" = "$sample - $expected" ] || { echo "zorvek-scan printed: $scan_line"; exit 1; }
# The Python package's prerm removes the __pycache__ an import made.
if [ -n "$python" ]; then
  control=$work/python-control
  dpkg-deb -e "$python" "$control"
  [ -x "$control/prerm" ] || { echo "no prerm in $python"; exit 1; }
  pyroot=$work/pyroot
  dpkg-deb -x "$python" "$pyroot"
  cache=$pyroot/usr/lib/python3/dist-packages/zorvek/__pycache__
  mkdir -p "$cache" && touch "$cache/__init__.cpython-311.pyc"
  DPKG_ROOT=$pyroot sh "$control/prerm" remove
  [ ! -e "$cache" ] || { echo "prerm left $cache"; exit 1; }
  [ -f "$pyroot/usr/lib/python3/dist-packages/zorvek/__init__.py" ]
fi
echo "package: $(basename "$deb") and $(basename "$dev") hold and run"
