#!/usr/bin/env bash
# Makes docs/report.png, the README's picture of the collection report: a
# real zorvek-scan run over examples/ (members, evidence and digests
# included), its page drawn by headless Chromium.
#
#   tests/report/make_screenshot.sh [BUILD-DIRECTORY]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/src/scan/zorvek-scan" --inside --verify --hash sha256 --report "$work/report.html" \
  -o "$work/records.jsonl" examples || [ $? -eq 1 ]  # 1: some records are errors
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$work/profile" "${sandbox[@]}" \
  --hide-scrollbars --window-size=1100,1500 --screenshot="$work/report.png" \
  "file://$work/report.html" 2>/dev/null
mkdir -p docs
cp "$work/report.png" docs/report.png
echo "docs/report.png"
