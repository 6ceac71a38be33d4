#!/usr/bin/env bash
# Builds Mirn's Debian package from a Release build (build-release/) and proves it: what `cmake --install`
# puts under a DESTDIR is checked file by file and by the desktop's validators; the .deb built by CPack
# from the same rules holds the same files, installs with dpkg, starts under Xvfb with a throw-away HOME
# (its window appears, with the class the desktop entry names) and is removed again.
# Run as root or with sudo. JOBS=<n> sets the build's parallelism (default: every core); the package,
# mirn_<version>_<arch>.deb, stays in build-release/package/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
app_id=co.quorix.Mirn
build=build-release
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

step() { printf '\n== %s\n' "$*"; }
fail() {
  echo "package: FAILED: $*" >&2
  exit 1
}

work=$(mktemp -d)
installed=0
cleanup() {
  # A run that stops half-way leaves no package behind.
  if [ "$installed" = 1 ]; then $SUDO dpkg -P mirn >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

step "setup"
bash scripts/setup.sh

step "Release build in $build/"
# Configured every time, so the build stamp and the release in the metadata are this commit's.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRN_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" --parallel "$jobs"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
echo "version $version"

step "cmake --install into a DESTDIR"
stage=$work/stage
DESTDIR=$stage cmake --install "$build" >/dev/null

expected=(
  usr/bin/mirn
  usr/lib/mirn/mirn
  usr/lib/mirn/mirn_sound.so
  "usr/share/applications/$app_id.desktop"
  "usr/share/metainfo/$app_id.metainfo.xml"
)
icon_sizes=(16 22 24 32 48 64 128 256 512)
for side in "${icon_sizes[@]}"; do
  expected+=("usr/share/icons/hicolor/${side}x${side}/apps/$app_id.png"
             "usr/share/icons/hicolor/${side}x${side}/apps/$app_id-dark.png")
done

# What one installed file must be; prints what it is.
check_file() {
  local path=$1 full=$stage/$1 kind
  [ -e "$full" ] || fail "$path is missing"
  case "$path" in
    usr/bin/mirn)
      [ -L "$full" ] || fail "$path is not a link"
      [ "$(readlink -f "$full")" = "$(readlink -f "$stage/usr/lib/mirn/mirn")" ] || fail "$path does not lead to usr/lib/mirn/mirn"
      echo "link to $(readlink "$full")" ;;
    usr/lib/mirn/mirn)
      [ -x "$full" ] || fail "$path is not executable"
      kind=$(file -b "$full")
      [[ $kind == ELF*executable* ]] || fail "$path is not a program: $kind"
      echo "${kind%%,*}" ;;
    *.so)
      kind=$(file -b "$full")
      [[ $kind == ELF*shared\ object* ]] || fail "$path is not a shared library: $kind"
      echo "${kind%%,*}" ;;
    *.png)
      local side=${path#usr/share/icons/hicolor/}
      side=${side%%x*}
      kind=$(file -b "$full")
      [[ $kind == "PNG image data, $side x $side, 8-bit/color RGBA"* ]] || fail "$path is not a ${side}px RGBA image: $kind"
      echo "PNG ${side}x${side}" ;;
    *.desktop)
      grep -qx "Exec=mirn" "$full" || fail "$path does not start the installed program"
      grep -qx "Icon=$app_id" "$full" || fail "$path does not name the installed icon"
      echo "desktop entry" ;;
    *.metainfo.xml)
      grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$full" || fail "$path has no release $version"
      echo "AppStream metadata, release $version" ;;
  esac
}
for path in "${expected[@]}"; do
  what=$(check_file "$path")
  printf '  ok  %-60s %s\n' "/$path" "$what"
done
unexpected=$(cd "$stage" && find . \( -type f -o -type l \) -printf '%P\n' | sort |
             comm -23 - <(printf '%s\n' "${expected[@]}" | sort))
[ -z "$unexpected" ] || fail "installed but not expected: $unexpected"
echo "${#expected[@]} files, as expected"

step "validators"
desktop-file-validate "$stage/usr/share/applications/$app_id.desktop"
echo "desktop-file-validate: no complaints"
appstreamcli validate --no-net --explain "$stage/usr/share/metainfo/$app_id.metainfo.xml"
appstreamcli validate-tree --no-net --explain "$stage"

step "Debian package (CPack)"
rm -rf "$build/package"
cpack --config "$build/CPackConfig.cmake" -B "$root/$build/package" >/dev/null
deb=$(ls "$build"/package/mirn_*.deb)
echo "$deb"
dpkg-deb --field "$deb" Package Version Architecture Maintainer Installed-Size Depends Recommends Section
# The package holds exactly what the DESTDIR install put.
dpkg-deb -x "$deb" "$work/deb"
diff <(cd "$stage" && find . \( -type f -o -type l \) | sort) <(cd "$work/deb" && find . \( -type f -o -type l \) | sort) ||
  fail "the package's files differ from the install's"
echo "the package holds the same ${#expected[@]} files"

step "dpkg -i"
installed=1
if ! $SUDO dpkg -i "$deb"; then
  echo "installing the missing dependencies"
  $SUDO apt-get -f install -y -qq
fi
dpkg-query -W -f='${Status}' mirn | grep -q "install ok installed" || fail "mirn is not installed"
for path in "${expected[@]}"; do
  [ -e "/$path" ] || fail "/$path is missing after dpkg -i"
done
echo "installed: $(command -v mirn) -> $(readlink -f "$(command -v mirn)")"

step "start the installed program under Xvfb"
home=$work/home
mkdir -p "$home" "$work/runtime"
chmod 700 "$home" "$work/runtime"
class=$(sed -n 's/^StartupWMClass=//p' "/usr/share/applications/$app_id.desktop")
cat >"$work/start.sh" <<'EOF'
# Starts mirn, waits for its window, checks it stays up, then ends it as a logout does.
set -u
mirn >"$MIRN_LOG" 2>&1 &
pid=$!
window=""
for _ in $(seq 1 60); do
  sleep 1
  kill -0 "$pid" 2>/dev/null || { echo "mirn exited before its window appeared"; exit 1; }
  for id in $(xwininfo -root -tree | grep -F "(\"mirn\" \"$CLASS\")" | awk '{print $1}'); do
    if xwininfo -id "$id" | grep -q "Map State: IsViewable"; then window=$id; break 2; fi
  done
done
[ -n "$window" ] || { echo "no window of class \"$CLASS\" appeared within 60 s"; kill -KILL "$pid"; exit 1; }
echo "window $window: $(xprop -id "$window" WM_CLASS | sed 's/.*= //'), $(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')"
echo "program: $(readlink "/proc/$pid/exe")"
# The sound library is opened from the program's folder a few seconds after the launch.
for _ in $(seq 1 20); do
  grep -q mirn_sound.so "/proc/$pid/maps" 2>/dev/null && break
  sleep 1
done
sound=$(grep -o '/[^ ]*mirn_sound.so' "/proc/$pid/maps" 2>/dev/null | head -1)
[ -n "$sound" ] || { echo "the sound library was not opened"; kill -KILL "$pid"; exit 1; }
echo "sound library: $sound"
kill -0 "$pid" 2>/dev/null || { echo "mirn ended on its own"; exit 1; }
echo "still up; ending it with SIGTERM"
kill -TERM "$pid"
wait "$pid"
status=$?
echo "exit status $status"
exit "$status"
EOF
env -u MIRN_TEST_HOST -u QT_QPA_PLATFORM -u MIRN_CALENDARS_DIR -u DISPLAY -u WAYLAND_DISPLAY \
  HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
  XDG_RUNTIME_DIR="$work/runtime" \
  MIRN_LOG="$work/mirn.log" CLASS="$class" \
  xvfb-run -a -s '-screen 0 1440x900x24' bash "$work/start.sh" ||
  { sed 's/^/  mirn: /' "$work/mirn.log" | tail -20; fail "the installed program did not start and stay up"; }
grep -m1 "launch: main window shown" "$work/mirn.log" | sed 's/^/  /' || true

step "dpkg -P"
$SUDO dpkg -P mirn
installed=0
dpkg-query -W -f='${Status}' mirn 2>/dev/null | grep -q "install ok installed" && fail "mirn is still installed"
for path in "${expected[@]}"; do
  [ ! -e "/$path" ] && [ ! -L "/$path" ] || fail "/$path is left after dpkg -P"
done
[ ! -e /usr/lib/mirn ] || fail "/usr/lib/mirn is left after dpkg -P"
echo "removed; nothing of it is left"

printf '\npackage: OK: %s\n' "$deb"
