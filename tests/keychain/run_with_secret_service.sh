#!/bin/sh
# Runs a test program on a private D-Bus session bus with a throw-away HOME, so
# that it never touches the user's own keyring:
#   run_with_secret_service.sh keyring    PROGRAM [ARGS...]  gnome-keyring's Secret Service, login keyring unlocked
#   run_with_secret_service.sh no-service PROGRAM [ARGS...]  a bus on which no Secret Service runs or can be started
# The program learns which through VARNEL_KEYCHAIN_TEST_BUS. Works as root and as
# a normal user.
set -eu

mode=${1:?mode}
shift

scratch=$(mktemp -d "${TMPDIR:-/tmp}/varnel-keychain.XXXXXX")
trap 'rm -rf "$scratch" || true' EXIT INT TERM
mkdir -m 700 "$scratch/home" "$scratch/run"
export HOME="$scratch/home"
export XDG_RUNTIME_DIR="$scratch/run"
export XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_CONFIG_HOME="$scratch/home/.config"
export XDG_CACHE_HOME="$scratch/home/.cache"
unset DISPLAY  # no X11 autolaunch of another bus
export VARNEL_KEYCHAIN_TEST_BUS="$mode"

case "$mode" in
keyring)
    # --unlock with a password on stdin creates and unlocks the "login" keyring,
    # the default collection; the daemon ends with the bus.
    dbus-run-session -- sh -c '
        printf "test-keyring-password" | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null ||
            { echo "gnome-keyring-daemon did not start" >&2; exit 1; }
        exec "$@"' sh "$@"
    ;;
no-service)
    # The standard session bus would start gnome-keyring on demand, so this bus
    # has no service directories at all.
    cat >"$scratch/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=$scratch</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    dbus-run-session --config-file="$scratch/bus.conf" -- "$@"
    ;;
*)
    echo "unknown mode: $mode" >&2
    exit 2
    ;;
esac
