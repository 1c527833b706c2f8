# Sourced by the benchmarks: start_null_sink WORK starts a PulseAudio daemon of the
# benchmark's own with one null sink "bench" (the default sink), its files in WORK/pulse, and
# sets daemon to its process and PULSE_SERVER to its socket.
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
