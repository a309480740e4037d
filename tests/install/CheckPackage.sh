#!/usr/bin/env bash
# Run by CTest: makes the Debian package from the build, checks its files and
# control fields, runs lintian and the desktop entry and AppStream validators
# on it, then starts the unpacked program under Xvfb as a user who cannot
# write where it lies, and checks where its files went.
# Usage: CheckPackage.sh CPACK BUILD_DIR VERSION
set -euo pipefail
cpack=$1
build=$2
version=$3

for tool in dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli Xvfb setpriv; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing: scripts/prepare installs what this test needs"
        exit 77
    fi
done

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Under /tmp, which every user can reach, unlike a build folder under /root.
work=$(mktemp -d /tmp/tavlo-package.XXXXXX)
cleanup() {
    [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
    chmod -R u+w "$work"
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

# The modes of the package's files and folders come from the ones made here.
umask 022
"$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$work/out/tavlo_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb") in: $(ls "$work/out")"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tavlo ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
# The first line is the synopsis, the rest the long description.
[ "$(field Description | wc -l)" -gt 2 ] || fail "Description: $(field Description)"
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
for needed in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libsqlite3-0 libcanberra0 libxxhash0 fonts-liberation; do
    grep -qx -- "$needed" <<<"$depends" || fail "Depends lacks $needed: $(field Depends)"
done

# Every file in its place, owned by root, and nothing else.
dpkg-deb -c "$deb" >"$work/contents"
awk '$2 != "root/root"' "$work/contents" | grep . && fail "files not owned by root/root"
grep -q '^lrwxrwxrwx .* \./usr/bin/tavlo -> \.\./lib/tavlo/tavlo$' "$work/contents" ||
    fail "no link /usr/bin/tavlo -> ../lib/tavlo/tavlo"
grep -q '^-rwxr-xr-x .* \./usr/lib/tavlo/tavlo$' "$work/contents" || fail "no program /usr/lib/tavlo/tavlo"
root=$work/root
dpkg-deb -x "$deb" "$root"
(cd "$root" && find . ! -type d | sort) >"$work/files"
sort >"$work/expected" <<'EOF'
./usr/bin/tavlo
./usr/lib/tavlo/Finish.wav
./usr/lib/tavlo/Folder16.png
./usr/lib/tavlo/Help16.png
./usr/lib/tavlo/Help24.png
./usr/lib/tavlo/Logo.png
./usr/lib/tavlo/LogoPressed.png
./usr/lib/tavlo/Progress.mpn
./usr/lib/tavlo/Tavlo.png
./usr/lib/tavlo/Tavlo.svg
./usr/lib/tavlo/Tavlo.txt
./usr/lib/tavlo/tavlo
./usr/share/applications/example.grenholt.tavlo.desktop
./usr/share/doc/tavlo/changelog.gz
./usr/share/doc/tavlo/copyright
./usr/share/icons/hicolor/256x256/apps/tavlo.png
./usr/share/icons/hicolor/scalable/apps/tavlo.svg
./usr/share/man/man1/tavlo.1.gz
./usr/share/metainfo/example.grenholt.tavlo.metainfo.xml
EOF
diff -u "$work/expected" "$work/files" || fail "the package's files differ from the expected ones"
grep -qx 'Exec="/usr/lib/tavlo/tavlo"' "$root/usr/share/applications/example.grenholt.tavlo.desktop" ||
    fail "the menu entry does not start /usr/lib/tavlo/tavlo"

desktop-file-validate "$root/usr/share/applications/example.grenholt.tavlo.desktop" ||
    fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/example.grenholt.tavlo.metainfo.xml" ||
    fail "appstreamcli validate"
echo "lintian:"
lintian --fail-on error "$deb" || fail "lintian reports errors"

# Started as an unprivileged user (root writes anywhere) with a home of its
# own, or as this user with the package's folders made read-only.
home=$work/home
mkdir -m 700 "$home" "$work/runtime"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$home" "$work/runtime"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
    chmod -R a-w "$root"
fi
(cd "$root" && find . -printf '%p %y %m %s %T@\n' | sort) >"$work/before"

exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
# Polled for up to a minute: a loaded machine may take seconds to start a program.
for _ in $(seq 600); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }

data=$home/.local/share/Grenholt/Tavlo
"${as_user[@]}" env -i HOME="$home" XDG_RUNTIME_DIR="$work/runtime" DISPLAY=":$(cat "$work/display")" \
    QT_QPA_PLATFORM=xcb PATH=/usr/bin:/bin "$root/usr/lib/tavlo/tavlo" >"$work/app.log" 2>&1 &
app_pid=$!
# The start sequence loads the log, which makes a missing "Log.dat"; then the window shows.
for _ in $(seq 600); do
    [ -e "$data/Log.dat" ] || ! kill -0 "$app_pid" 2>/dev/null && break
    sleep 0.1
done
[ -e "$data/Log.dat" ] || { cat "$work/app.log"; fail "the program did not start, or not with its log in $data"; }
# A second for a failure in showing the window to end it; one later still fails at the wait below.
sleep 1
kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log"; fail "the program ended by itself"; }

# A termination request runs the stop sequence, as the close box does.
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || { cat "$work/app.log"; fail "the program ended with status $status"; }
[ -f "$data/List.txt" ] || fail "no List.txt in $data"
[ -f "$home/.config/Grenholt/Tavlo/registry.db" ] || fail "no settings in the home folder"
(cd "$root" && find . -printf '%p %y %m %s %T@\n' | sort) >"$work/after"
diff -u "$work/before" "$work/after" || fail "something was written under the unpacked usr/"
echo "the package installs, validates, and keeps its files in the user's data folder"
