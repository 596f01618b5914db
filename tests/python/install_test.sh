#!/usr/bin/env bash
# `cmake --install` puts the package where python3 reads it: for the prefix
# /usr (as the Debian package has it) and /usr/local where Debian's python3
# reads them, for the user's ~/.local in Python's user site, and for any other
# prefix in lib/python3.X/site-packages, which PYTHONPATH then names. Each
# copy imports and answers.
set -euo pipefail
build=$1
python=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
version=$("$python" -c "import sys; print('%d.%d' % sys.version_info[:2])")

# Imports zorvek from a scratch directory with `environment` and checks that it
# came from `dir`.
imports_from() {
  local dir=$1
  shift
  local found
  found=$(cd "$scratch" && env -u PYTHONPATH "$@" "$python" -c "
import zorvek
print(zorvek.__file__, zorvek.identify(b'PK\x03\x04').format)")
  [ "$found" = "$dir/zorvek/__init__.py ZIP" ] || { echo "wanted $dir: $found" >&2; exit 1; }
  # The type stubs go with the package.
  for stub in __init__.pyi dask.pyi _zorvek.pyi py.typed; do
    [ -f "$dir/zorvek/$stub" ] || { echo "no $stub in $dir/zorvek" >&2; exit 1; }
  done
}

for prefix in /usr /usr/local; do
  if [ "$prefix" = /usr ]; then scheme=deb_system; else scheme=posix_local; fi
  dir=$("$python" -c "import sysconfig; print(sysconfig.get_path('platlib', '$scheme'))")
  "$python" -c "import sys; sys.exit(0 if '$dir' in sys.path else 1)" ||
    { echo "$dir is not on $python's path" >&2; exit 1; }
  destdir=$scratch/root${prefix//\//-}
  # cmake is no sanitized program: no sanitizer runtime for it.
  env -u LD_PRELOAD DESTDIR="$destdir" \
    cmake --install "$build" --component Python --prefix "$prefix" >/dev/null
  imports_from "$destdir$dir" PYTHONPATH="$destdir$dir"
  [ -f "$destdir$prefix/share/doc/python3-zorvek/copyright" ]
done

# The README's install for one user: found with no PYTHONPATH at all.
home=$scratch/home
env -u LD_PRELOAD cmake --install "$build" --component Python --prefix "$home/.local/" >/dev/null
user_site=$(HOME=$home "$python" -m site --user-site)
[ "$user_site" = "$home/.local/lib/python$version/site-packages" ]
imports_from "$user_site" HOME="$home"

# Any other prefix: site-packages, named by PYTHONPATH as the README says.
env -u LD_PRELOAD cmake --install "$build" --component Python --prefix "$scratch/opt" >/dev/null
imports_from "$scratch/opt/lib/python$version/site-packages" \
  PYTHONPATH="$scratch/opt/lib/python$version/site-packages"
echo "installed for $python under /usr, /usr/local, ~/.local and another prefix"
