#!/usr/bin/env bash
# Set-up-and-go on a fresh Debian machine: brings make if it is missing, then
# runs the Makefile target given (demo, test, bench, ...), which installs the
# rest of what it needs. Independent parts of the target run side by side,
# up to four at a time (fewer on fewer cores), each printing its output whole
# when it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v make >/dev/null 2>&1; then
    sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
    echo "installing make"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends make >/dev/null
fi
cores=$(nproc 2>/dev/null || echo 2)
parts=$(( cores < 4 ? cores : 4 ))
start=$(date +%s)
status=0
make -j"$parts" --output-sync=target "${1:-test}" || status=$?
echo "make ${1:-test}: $(( $(date +%s) - start )) s, exit status $status"
exit "$status"
