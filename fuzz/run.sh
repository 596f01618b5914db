#!/usr/bin/env bash
# Runs each fuzz target for a bounded time, starting from the committed seed
# corpus (copied, so the checkout stays as it is). Fails on any finding.
#   fuzz/run.sh <build dir> [seconds per target]
set -euo pipefail
build=${1:?build directory}
seconds=${2:-60}
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for name in recognizer frontend verify arc_decoders lz_decoders fat readers look_inside records; do
  mkdir -p "$work/$name" "$work/$name-findings"
  if [ -d "$here/corpus/$name" ]; then cp -R "$here/corpus/$name/." "$work/$name/"; fi
  dict=()
  if [ -f "$here/$name.dict" ]; then dict=(-dict="$here/$name.dict"); fi
  # libarchive sizes a buffer by a header's stated length (a cpio name of
  # 0xFFFFFFFF bytes asks for 4 GiB) before it reads it: the memory it may
  # ask for stays bounded by the resident limit, not by one call.
  if [ "$name" = look_inside ]; then dict+=(-malloc_limit_mb=8192); fi
  echo "== $name: ${seconds}s"
  if ! "$build/fuzz/${name}_fuzzer" "${dict[@]}" -max_len=40000 -max_total_time="$seconds" \
       -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$work/$name-findings/" "$work/$name" 2>"$work/$name.log"; then
    tail -n 60 "$work/$name.log"
    for f in "$work/$name-findings"/*; do
      [ -e "$f" ] && { echo "finding: $(basename "$f")"; base64 -w0 "$f"; echo; }
    done
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^Done' "$work/$name.log" || true
done
