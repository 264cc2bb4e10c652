#!/bin/sh
# The manual pages format without a warning, and tavero-cli(1) names every option that
# tavero-cli --help lists. Usage: manual_pages_test.sh MAN_FOLDER TAVERO_CLI
set -u
man_dir="$1"
cli="$2"
command -v man >/dev/null 2>&1 || { echo "man is not installed"; exit 77; }
failed=0
for page in tavero tavero-cli; do
    warnings="$(MANWIDTH=80 man --warnings -l "$man_dir/$page.1" 2>&1 >/dev/null)"
    if [ -n "$warnings" ]; then
        echo "$page.1: $warnings"
        failed=1
    fi
done
# The options as --help spells them; the page writes each dash as "\-".
for option in $("$cli" --help | grep -o -- '\(^\|[ ,]\)--\?[a-z][a-z-]*' | tr -d ' ,' | sort -u); do
    escaped="$(printf '%s' "$option" | sed 's/-/\\\\-/g')"
    if ! grep -q -- "$escaped" "$man_dir/tavero-cli.1"; then
        echo "tavero-cli.1 does not describe $option"
        failed=1
    fi
done
exit "$failed"
