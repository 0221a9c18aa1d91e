#!/usr/bin/env bash
# Set-up-and-go on a fresh Debian machine: brings make if it is missing, then
# runs the Makefile target given (demo, test, bench, ...), which installs the
# rest of what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v make >/dev/null 2>&1; then
    sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends make
fi
exec make "${1:-test}"
