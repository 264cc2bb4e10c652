#!/bin/sh
# What the benchmark needs beyond the build's own packages: GNU time and taskset, and
# HandBrake's command line as a second peer for H.264. Not needed by the tests.
set -e
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get install -y --no-install-recommends time util-linux handbrake-cli
