#!/bin/sh
# Runs a validator on a file: validate.sh VALIDATOR [ARGS...] FILE. Exit status 77 (skipped) when
# the validator is not installed; its own status otherwise, with everything it says shown.
command -v "$1" >/dev/null 2>&1 || { echo "$1 is not installed"; exit 77; }
exec "$@"
