#!/usr/bin/env bash
# The .deb as a user gets it: made by CPack from this build, checked, extracted into a temporary
# folder, and its binary started offscreen with nothing from the build tree: it must reach the
# sign-in screen.
#   test_package.sh <build dir>
set -euo pipefail

build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/orvanta-package.XXXXXX")
app=""
cleanup() {
  if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack"
fi
deb=$(ls "$work"/out/orvanta_*.deb)
echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KB"

depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for needed in libqt6quick6 libgstreamer1.0-0 qml6-module-qtquick-controls gstreamer1.0-plugins-good; do
  [[ "$depends" == *"$needed"* ]] || fail "the package does not depend on $needed"
done
# The audio module plays through GStreamer itself.
[[ "$depends" != *libqt6multimedia6* ]] || fail "the package depends on Qt Multimedia"

dpkg-deb -x "$deb" "$work/root"
id=app.orvanta.Orvanta
for file in usr/bin/orvanta "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
            "usr/share/icons/hicolor/scalable/apps/$id.svg"; do
  [ -f "$work/root/$file" ] || fail "$file is missing"
done
appstreamcli validate --no-net "$work/root/usr/share/metainfo/$id.metainfo.xml" || fail "metainfo"
desktop-file-validate "$work/root/usr/share/applications/$id.desktop" || fail "desktop entry"
# The audio module where the installed binary looks for it (../lib/orvanta from its folder).
module=usr/lib/orvanta/orvanta_audio.so
[ -f "$work/root/$module" ] || fail "$module is missing"
for binary in usr/bin/orvanta "$module"; do
  if readelf -d "$work/root/$binary" | grep -qE 'R(UN)?PATH'; then
    fail "$binary carries a library path"
  fi
done
# It loads: every library and symbol it needs resolves against the system, and it is the plugin
# the app asks for.
if ldd -r "$work/root/$module" 2>&1 | grep -E 'not found|undefined symbol'; then
  fail "the audio module does not resolve"
fi
iid=$(/usr/lib/qt6/bin/qtplugininfo -p iid "$work/root/$module" 2>&1) || fail "qtplugininfo: $iid"
[[ "$iid" == *'"app.orvanta.AudioEngine/2"'* ]] || fail "the audio module is not the audio engine: $iid"

# A private home: no sign-in, so the app shows its sign-in screen.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_STATE_HOME="$work/home/.local/state" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME"
unset DBUS_SESSION_BUS_ADDRESS
QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/orvanta" >"$work/app.log" 2>&1 &
app=$!
for _ in $(seq 150); do
  if grep -q "screen · sign-in" "$work/app.log"; then
    echo "the extracted binary reached the sign-in screen"
    exit 0
  fi
  kill -0 "$app" 2>/dev/null || break
  sleep 0.2
done
tail -n 30 "$work/app.log" >&2
fail "the extracted binary did not reach the sign-in screen"
