# Shared set-up for scripts/run and scripts/test: install what is missing, configure, build.
# Sourced, not run.
set -euo pipefail

TESSARIN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# A stamp records the package list that was last found complete; it holds while scripts/deps
# is unchanged and no package has been installed or removed since (dpkg's status file is older).
tessarin_deps_stamp="$TESSARIN_ROOT/.cache/deps.stamp"

tessarin_deps_current() {
  [ -f "$tessarin_deps_stamp" ] && [ "$tessarin_deps_stamp" -nt /var/lib/dpkg/status ] &&
    [ "$(cat "$tessarin_deps_stamp")" = "$(cksum < "$TESSARIN_ROOT/scripts/deps")" ]
}

tessarin_install_deps() {
  tessarin_deps_current && return 0
  local missing=() pkg sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  while read -r pkg; do
    pkg="${pkg%%#*}"
    pkg="${pkg//[[:space:]]/}"
    [ -n "$pkg" ] || continue
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done < "$TESSARIN_ROOT/scripts/deps"
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "installing: ${missing[*]}" >&2
    "${sudo[@]}" apt-get update -qq >&2
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
  fi
  # A locale whose decimal separator is a comma, for the test that numbers ignore the locale.
  if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    echo "generating the de_DE.UTF-8 locale" >&2
    "${sudo[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 >&2
  fi
  mkdir -p "$(dirname "$tessarin_deps_stamp")"
  cksum < "$TESSARIN_ROOT/scripts/deps" > "$tessarin_deps_stamp"
}

# tessarin_build DIR [cmake args...] [-- targets...]: configure once, then build
# incrementally (every target when none is named).
tessarin_build() {
  local dir="$1"; shift
  local configure=() targets=()
  while [ "$#" -gt 0 ] && [ "$1" != -- ]; do configure+=("$1"); shift; done
  [ "$#" -eq 0 ] || { shift; targets=("$@"); }
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$TESSARIN_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" >&2
  fi
  if [ "${#targets[@]}" -gt 0 ]; then
    # A person runs this again and again: when no file of the tree (nor a package) changed
    # since the last build of these targets began, even ninja's check is skipped (it re-reads
    # every globbed folder through cmake), and the build stays silent.
    local stamp="$dir/.built-${targets[*]// /-}"
    if [ -f "$stamp" ] && [ "$stamp" -nt /var/lib/dpkg/status ] &&
      [ -z "$(find "$TESSARIN_ROOT" \( -path "$TESSARIN_ROOT/build*" -o -path "$TESSARIN_ROOT/.git" \
        -o -path "$TESSARIN_ROOT/.cache" \) -prune -o -newer "$stamp" -print -quit)" ]; then
      return 0
    fi
    touch "$stamp.next"
    cmake --build "$dir" --target "${targets[@]}" >&2
    mv "$stamp.next" "$stamp"
  else
    cmake --build "$dir" >&2
  fi
}

# tessarin_fuzz_build [targets...]: the clang build of the libFuzzer targets in build-fuzz/
# (all of them, `fuzz`, when none is named). FUZZ_FLAGS sets the compiler flags of a new one.
tessarin_fuzz_build() {
  local flags=()
  [ -z "${FUZZ_FLAGS:-}" ] || flags=(-DCMAKE_CXX_FLAGS_FUZZ="$FUZZ_FLAGS")
  [ "$#" -gt 0 ] || set -- fuzz
  CXX=clang++-16 tessarin_build "$TESSARIN_ROOT/build-fuzz" -DCMAKE_BUILD_TYPE=Fuzz -DTESSARIN_FUZZ=ON \
    -DTESSARIN_BENCH=OFF "${flags[@]}" -- "$@"
}
