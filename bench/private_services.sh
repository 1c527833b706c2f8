# Sourced by the benchmarks: the private home, sound server and session bus that every
# benchmark runs its programs in, so that nothing of the user's desktop takes part.

# use_private_home WORK: HOME and the XDG folders inside WORK.
use_private_home() {
    local work=$1
    export HOME=$work/home
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
    export XDG_CACHE_HOME=$HOME/.cache XDG_RUNTIME_DIR=$work/runtime
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
    mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    # Chromium (the player's track view) refuses to run as root with its sandbox.
    if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
}

# start_null_sink WORK: a PulseAudio daemon of the benchmark's own with one null sink "bench"
# (the default sink), its files in WORK/pulse; sets daemon to its process and PULSE_SERVER to
# its socket.
start_null_sink() {
    local work=$1
    export PULSE_RUNTIME_PATH=$work/pulse PULSE_STATE_PATH=$work/pulse
    mkdir -p "$work/pulse"
    pulseaudio -n --daemonize=no --system=no --use-pid-file=no --exit-idle-time=-1 \
        --disable-shm=yes --log-level=error \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native" \
        -L "module-null-sink sink_name=bench sink_properties=device.description=Bench" \
        -L "module-always-sink" 2>/dev/null &
    daemon=$!
    export PULSE_SERVER=unix:$work/pulse/native
    for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    pactl set-default-sink bench
}

# start_session_bus WORK: a D-Bus session bus at WORK/bus; sets bus to its process and
# DBUS_SESSION_BUS_ADDRESS to its address.
start_session_bus() {
    local work=$1
    dbus-daemon --session --nofork --print-address=1 --address="unix:path=$work/bus" \
        >"$work/bus-address" 2>/dev/null &
    bus=$!
    for _ in $(seq 100); do [ -s "$work/bus-address" ] && break; sleep 0.1; done
    DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus-address")
    export DBUS_SESSION_BUS_ADDRESS
}

# make_music FILE SECONDS: music-like material (a chord over pink noise) as a tagged FLAC file.
make_music() {
    local file=$1 seconds=$2
    local chord="sine=frequency=220:duration=$seconds,volume=0.3[a];sine=frequency=277:duration=$seconds,volume=0.3[b];anoisesrc=color=pink:duration=$seconds:amplitude=0.2[c];[a][b][c]amix=inputs=3"
    mkdir -p "$(dirname "$file")"
    ffmpeg -v error -y -filter_complex "$chord" -ar 44100 -ac 2 \
        -metadata title=Music -metadata artist=Bench -metadata album=Bench "$file"
}

# stop_services WORK: ends the programs the benchmark started (those named by running,
# dataserver, xvfb, bus and daemon) and removes WORK; for the EXIT trap.
stop_services() {
    local pid
    for pid in ${running:-} ${dataserver:-} ${xvfb:-} ${bus:-} ${daemon:-}; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$1"
}

# import_collection SERVER WORK: the collection application's settings in the private home
# and the database WORK/catraxx/Music.db made by importing WORK/music; sets database.
import_collection() {
    local server=$1 work=$2
    database=$work/catraxx/Music.db
    mkdir -p "$XDG_CONFIG_HOME/Fnp" "$work/catraxx"
    printf '[Config]\nDataFolder=%s/\nDefaultFolderAudio=%s/\n[Databases_v9]\n1=Music.db\n' \
        "$work/catraxx" "$work/music" >"$XDG_CONFIG_HOME/Fnp/CATraxx.ini"
    QT_QPA_PLATFORM=offscreen "$server" --create "$database"
    QT_QPA_PLATFORM=offscreen "$server" --database "$database" --import "$work/music" \
        2>"$work/import.log"
}

# collection_value QUERY [VALUE...]: the first value of the query's first row in the database,
# the values bound to its "?" in order.
collection_value() {
    python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute(sys.argv[2], sys.argv[3:]).fetchone()[0])' \
        "$database" "$@"
}

# start_dataserver SERVER: the data server on the session bus with the database; sets
# dataserver once it answers.
start_dataserver() {
    QT_QPA_PLATFORM=offscreen "$1" --database "$database" 2>/dev/null &
    dataserver=$!
    for _ in $(seq 100); do
        dbus-send --session --print-reply --dest=CATraxx.Dataserver /CATraxx/Dataserver \
            org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 && break
        sleep 0.1
    done
}
