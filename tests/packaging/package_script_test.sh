#!/bin/sh
# scripts/package.sh configures its build with warnings as errors off, where scripts/build.sh
# keeps them on, and a -DTAVERO_WERROR=ON given to package.sh still wins. cmake and cpack are
# replaced by stand-ins that write down their arguments, so nothing is built.
# Usage: package_script_test.sh SOURCE_FOLDER
set -u
root="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/build"
cat >"$work/bin/cmake" <<'STUB'
#!/bin/sh
case "$1" in --build) exit 0 ;; esac
echo "$*" >>"$CMAKE_LOG"
STUB
cat >"$work/bin/cpack" <<'STUB'
#!/bin/sh
touch tavero_0_test.deb
STUB
chmod +x "$work/bin/cmake" "$work/bin/cpack"
# install-deps.sh asks dpkg-query; where something is missing it would install it.
"$root/scripts/install-deps.sh" >/dev/null 2>&1 || { echo "install-deps.sh failed"; exit 77; }

failed=0
# The configure line of one run: SCRIPT [ARGUMENTS...]
configure() {
    script="$1"
    shift
    : >"$work/cmake.log"
    PATH="$work/bin:$PATH" CMAKE_LOG="$work/cmake.log" BUILD_DIR="$work/build" \
        "$root/scripts/$script" "$@" >"$work/out.log" 2>&1 || {
        echo "FAIL $script $*:"
        cat "$work/out.log"
        failed=1
    }
    cat "$work/cmake.log"
}
# The value of the last -DTAVERO_WERROR= on a line, or the preset's (ON) without one.
werror() {
    printf '%s\n' "$1" | tr ' ' '\n' | sed -n 's/^-DTAVERO_WERROR=//p' | tail -n 1 | grep . ||
        echo "ON (preset)"
}
expect() {
    [ "$(werror "$2")" = "$3" ] || { echo "FAIL $1: TAVERO_WERROR $(werror "$2"), not $3: $2"; failed=1; }
}

expect "package.sh" "$(configure package.sh)" OFF
expect "package.sh -DTAVERO_WERROR=ON" "$(configure package.sh -DTAVERO_WERROR=ON)" ON
expect "build.sh" "$(configure build.sh)" "ON (preset)"
[ -f "$work/build/tavero_0_test.deb" ] || { echo "FAIL package.sh made no package"; failed=1; }
exit "$failed"
