#!/bin/sh
# Builds the Debian package from the build tree with cpack and checks it with dpkg-deb: its
# name and fields, library dependencies computed from the binaries (the engine module's FFmpeg
# libraries among them), and the files a Linux install needs, all under /usr.
# Usage: debian_package_test.sh BUILD_FOLDER VERSION
set -u
build="$1"
version="$2"
for tool in cpack dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed"; exit 77; }
done
out="$build/package-test"
rm -rf "$out"
arch="$(dpkg --print-architecture)"
deb="$out/tavero_${version}_${arch}.deb"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1; then
    cat "$out.log"
    exit 1
fi
[ -f "$deb" ] || { echo "no $deb"; ls "$out"; exit 1; }

failed=0
fail() {
    echo "FAIL $*"
    failed=1
}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tavero ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
depends="$(field Depends)"
# From the programs (Qt, the C++ library), from the engine module (FFmpeg) and by hand.
for lib in libc6 'libstdc++6' libqt6widgets6 libqt6core6 libavcodec libavformat libavfilter \
    libavutil qt6-qpa-plugins; do
    case "$depends" in
        *"$lib"*) ;;
        *) fail "Depends lacks $lib: $depends" ;;
    esac
done
# Versions are the libraries' own, not typed in.
case "$depends" in
    *"libavcodec"*"(>= "*) ;;
    *) fail "Depends has no versions: $depends" ;;
esac

contents="$(dpkg-deb -c "$deb" | awk '{ print $6 $7 $8 }')"
for path in \
    './usr/bin/tavero->../libexec/tavero/tavero' \
    './usr/bin/tavero-cli->../libexec/tavero/tavero-cli' \
    ./usr/libexec/tavero/tavero \
    ./usr/libexec/tavero/tavero-cli \
    ./usr/libexec/tavero/libtavero_engine.so \
    ./usr/libexec/tavero/help.html \
    ./usr/share/applications/tavero.desktop \
    ./usr/share/metainfo/com.marvex_software.Tavero.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/tavero.svg \
    ./usr/share/icons/hicolor/48x48/apps/tavero.png \
    ./usr/share/icons/hicolor/128x128/apps/tavero.png \
    ./usr/share/icons/hicolor/256x256/apps/tavero.png \
    ./usr/share/man/man1/tavero.1.gz \
    ./usr/share/man/man1/tavero-cli.1.gz \
    ./usr/share/bash-completion/completions/tavero-cli; do
    printf '%s\n' "$contents" | grep -qxF -- "$path" || fail "missing $path"
done
# Nothing outside /usr, nothing of the build (tests, headers, static libraries).
printf '%s\n' "$contents" | grep -v '^\./usr/' | grep -v '^\./$' && fail "files outside /usr"
printf '%s\n' "$contents" | grep -E '/test_|/include/|\.a$' && fail "build files packaged"
# No maintainer scripts: a postrm makes dpkg keep a "config-files" record of the package after
# `apt-get remove`, and nothing here needs one (the engine module is loaded by path).
control="$(dpkg-deb --ctrl-tarfile "$deb" | tar -t)"
for script in preinst postinst prerm postrm; do
    printf '%s\n' "$control" | grep -q "$script\$" && fail "maintainer script $script"
done
# The programs run from the package's own folder: no path into the build tree.
dpkg-deb -x "$deb" "$out/root"
grep -rl -- "$build" "$out/root/usr/libexec/tavero" && fail "binaries point into the build tree"
"$out/root/usr/libexec/tavero/tavero-cli" --version | grep -qx "tavero-cli $version" ||
    fail "tavero-cli --version"
exit "$failed"
