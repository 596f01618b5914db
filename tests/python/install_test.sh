#!/usr/bin/env bash
# `cmake --install` puts the package where Debian's python3 reads it: for the
# prefix /usr (as the Debian package has it) and for /usr/local. Each copy,
# installed under a scratch DESTDIR, imports and answers.
set -euo pipefail
build=$1
python=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for prefix in /usr /usr/local; do
  if [ "$prefix" = /usr ]; then scheme=deb_system; else scheme=posix_local; fi
  dir=$("$python" -c "import sysconfig; print(sysconfig.get_path('platlib', '$scheme'))")
  "$python" -c "import sys; sys.exit(0 if '$dir' in sys.path else 1)" ||
    { echo "$dir is not on $python's path" >&2; exit 1; }
  destdir=$scratch/root${prefix//\//-}
  # cmake is no sanitized program: no sanitizer runtime for it.
  env -u LD_PRELOAD DESTDIR="$destdir" \
    cmake --install "$build" --component Python --prefix "$prefix" >/dev/null
  found=$(cd "$scratch" && PYTHONPATH="$destdir$dir" "$python" -c "
import zorvek
print(zorvek.__file__, zorvek.identify(b'PK\x03\x04').format)")
  [ "$found" = "$destdir$dir/zorvek/__init__.py ZIP" ] ||
    { echo "prefix $prefix: $found" >&2; exit 1; }
  [ -f "$destdir$prefix/share/doc/python3-zorvek/copyright" ]
done
echo "installed for $python under /usr and /usr/local"
