#!/bin/sh
# Runs the keychain tests against a real Secret Service: a private session bus
# and a gnome-keyring with an empty-password login keyring, in a throw-away
# HOME, so the user's own keyring is never touched. Usage: real_keychain.sh BINARY [ARGS...].
# Without the programs the cases report themselves skipped, or fail under CI=true.
set -eu
test_binary=$1
shift
if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
    echo "real_keychain.sh: dbus-run-session or gnome-keyring-daemon missing (scripts/deps installs them)" >&2
    [ "${CI:-}" != true ] || exit 1
    exec "$test_binary" "$@"
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/run"
chmod 700 "$scratch/run"
HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" XDG_DATA_HOME="$scratch/home/.local/share" \
    dbus-run-session -- sh -c '
        printf "\n" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
        eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)" || true
        TESSARIN_REAL_KEYRING=1 exec "$0" "$@"
    ' "$test_binary" "$@"
