#!/bin/sh
# Runs a program on a fresh Xvfb display; exit status 77 (skipped) where xvfb-run is missing.
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run is not installed: skipped"
    exit 77
fi
exec xvfb-run -a -s "-screen 0 1600x1200x24" "$@"
