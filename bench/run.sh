#!/usr/bin/env bash
# Benchmark of the installer's download driver, start-up, responsiveness and idle cost,
# side by side with aria2c, curl, the bare engine and a bare Qt window. One command:
#
#     bench/run.sh
#
# It installs what it needs, builds the bench programs in build-bench (with the test CA,
# which nginx serves with) and the start-up programs in build-bench-release (the default
# settings, as a release is built: no extra CA), starts nginx with TLS on 127.0.0.1 and an
# Xvfb display of its own (both stopped at the end), and prints one table. nginx serves the
# same files three ways: with its defaults (byte ranges, TLS records of 16 KiB), without byte
# ranges, and in TLS records of 4 KiB, as servers are often set up. Everything it makes
# lies in a temporary folder that goes at the end (BENCH_KEEP=1 keeps it). Run counts:
# BENCH_RUNS_SMALL (5), BENCH_RUNS_LARGE (3), BENCH_RUNS_SERVERS (3, the 32 MiB downloads
# from the other two servers), BENCH_RUNS_STARTUP (15), BENCH_IDLE_S (70, the driver's idle
# watch after a download).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-$root/build-bench}
release_build=${RELEASE_BUILD_DIR:-$root/build-bench-release}
runs_small=${BENCH_RUNS_SMALL:-5}
runs_large=${BENCH_RUNS_LARGE:-3}
runs_servers=${BENCH_RUNS_SERVERS:-3}
runs_startup=${BENCH_RUNS_STARTUP:-15}
idle_s=${BENCH_IDLE_S:-70}

say() { echo "bench: $*" >&2; }

tools/install-deps.sh nginx aria2 curl

say "building in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DINSTALLER_BUILD_TESTS=OFF -DINSTALLER_EXTRA_CA_FILE="$build/testca/ca-bundle.pem" >/dev/null
cmake --build "$build" --target bench >/dev/null
bin=$build/bench
# Nothing is downloaded at start-up, so those rows need no test CA: a release build has
# none, and trusting one costs Qt a load of the whole system store at start.
say "building the start-up programs in $release_build (default settings)"
cmake -S "$root" -B "$release_build" -G Ninja -DINSTALLER_BUILD_TESTS=OFF \
    -DINSTALLER_EXTRA_CA_FILE= >/dev/null
cmake --build "$release_build" --target bench-startup >/dev/null
release_bin=$release_build/bench
ca_dir=$build/testca
bundle=$ca_dir/ca-bundle.pem

tmp=$(mktemp -d /tmp/tarnwick-bench.XXXXXX)
chmod 755 "$tmp"
nginx_pid_file=$tmp/nginx/nginx.pid
xvfb_pid=""
cleanup() {
    if [ -s "$nginx_pid_file" ]; then
        local pid
        pid=$(cat "$nginx_pid_file")
        kill -QUIT "$pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        if kill -0 "$pid" 2>/dev/null; then kill -TERM "$pid" 2>/dev/null || true; fi
    fi
    if [ -n "$xvfb_pid" ]; then
        kill -TERM "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    if [ "${BENCH_KEEP:-0}" = 1 ]; then
        say "kept $tmp"
    else
        rm -rf "$tmp"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- Served files -------------------------------------------------------------------------
mkdir -p "$tmp/www" "$tmp/nginx" "$tmp/dl"
sizes="2 32 256"
for s in $sizes; do
    head -c $((s * 1048576)) /dev/urandom >"$tmp/www/${s}mib.bin"
done
declare -A sha
for s in $sizes; do sha[$s]=$(sha256sum "$tmp/www/${s}mib.bin" | cut -d' ' -f1); done

# The road's download is the stand-in setup program padded to 256 MiB with random bytes,
# so the window's setup run really runs.
standin=$build/tools/standin-setup
mkdir -p "$tmp/www/road"
road_size=$((256 * 1048576))
{ cat "$standin"; head -c $((road_size - $(stat -c %s "$standin"))) /dev/urandom; } \
    >"$tmp/www/road/framquill-x64.exe"
road_sha=$(sha256sum "$tmp/www/road/framquill-x64.exe" | cut -d' ' -f1)

# --- nginx on 127.0.0.1 with the test CA --------------------------------------------------
# Each step of the engine reads at most one TLS record per connection, so the record size
# and the connections a server allows set the download's ceiling at the 15 ms cadence.
servers=(ranges noranges records4k)
declare -A server_conf=([ranges]="" [noranges]="max_ranges 0;" [records4k]="ssl_buffer_size 4k;")
declare -A record_kib=([ranges]=16 [noranges]=16 [records4k]=4)
declare -A server_label=(
    [ranges]="nginx with byte ranges and TLS records of 16 KiB (its defaults)"
    [noranges]="nginx without byte ranges (max_ranges 0), TLS records of 16 KiB"
    [records4k]="nginx with byte ranges and TLS records of 4 KiB (ssl_buffer_size 4k)")
declare -A server_short=([ranges]="ranges, 16 KiB" [noranges]="no ranges, 16 KiB"
    [records4k]="ranges, 4 KiB")
# The servers listen on the ports from $1 on, in the order of $servers.
start_nginx() {
    local first=$1 user_line="" blocks="" i
    [ "$(id -u)" -eq 0 ] && user_line="user root;"
    for i in "${!servers[@]}"; do
        blocks+="    server { listen 127.0.0.1:$((first + i)) ssl; ${server_conf[${servers[$i]}]} }"
        blocks+=$'\n'
    done
    cat >"$tmp/nginx/nginx.conf" <<EOF
$user_line
worker_processes 4;
pid $nginx_pid_file;
error_log $tmp/nginx/error.log warn;
events { worker_connections 512; }
http {
    default_type application/octet-stream;
    log_format bench 'conn=\$connection status=\$status range=\$http_range'
        ' sent=\$body_bytes_sent port=\$server_port "\$request"';
    access_log $tmp/nginx/access.log bench;
    client_body_temp_path $tmp/nginx/body;
    proxy_temp_path $tmp/nginx/proxy;
    fastcgi_temp_path $tmp/nginx/fastcgi;
    uwsgi_temp_path $tmp/nginx/uwsgi;
    scgi_temp_path $tmp/nginx/scgi;
    ssl_certificate $ca_dir/server.pem;
    ssl_certificate_key $ca_dir/server.key;
    ssl_protocols TLSv1.2 TLSv1.3;
    root $tmp/www;
$blocks}
EOF
    nginx -e "$tmp/nginx/error.log" -p "$tmp/nginx" -c "$tmp/nginx/nginx.conf" 2>/dev/null
}
port=""
for _ in $(seq 20); do
    candidate=$((20000 + RANDOM % 40000))
    if start_nginx "$candidate"; then port=$candidate; break; fi
done
[ -n "$port" ] || { say "nginx did not start"; cat "$tmp/nginx/error.log" >&2; exit 1; }
declare -A server_base
for i in "${!servers[@]}"; do server_base[${servers[$i]}]=https://127.0.0.1:$((port + i)); done
base=${server_base[ranges]}
for _ in $(seq 50); do
    curl -sS --fail --cacert "$ca_dir/ca.pem" -o /dev/null "$base/2mib.bin" 2>/dev/null && break
    sleep 0.1
done
say "nginx $(nginx -v 2>&1 | sed 's/.*\///') on $base (without byte ranges on" \
    "${server_base[noranges]}, with 4 KiB TLS records on ${server_base[records4k]})"

# Window configurations: the normal road, and one whose first URL answers 404.
for road in normal retry; do
    mkdir -p "$tmp/www/$road/mirror1"
    first=$base/road/framquill-x64.exe
    [ $road = retry ] && first=$base/missing/framquill-x64.exe
    printf '{"version":"9.2","app_data":[{"id":"win-framquill","download_url":["%s"]}]}\n' \
        "$first" >"$tmp/www/$road/mirror1/download_config.json"
done

# --- Helpers ------------------------------------------------------------------------------
# Value of key=value in the given lines (the last one wins).
kv() { tr ' ' '\n' <<<"$1" | sed -n "s/^$2=//p" | tail -n 1; }
# Median, min and max of the numbers on standard input.
stats() {
    sort -g | awk '{ a[NR] = $1 } END {
        if (NR == 0) { print "nan nan nan"; exit }
        m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
        print m, a[1], a[NR] }'
}
access_lines() { wc -l <"$tmp/nginx/access.log"; }
# The connections that carried the file, among the access log's lines after line $1: those
# answered with what they asked for, a range (206) or the whole file without a range (200).
# A server without byte ranges answers the engine's range requests with the whole file from
# its start, which the engine does not take, so it reads the file over one connection.
data_conns() {
    awk -v b="$1" 'NR > b && ($2 == "status=206" || ($2 == "status=200" && $3 == "range=-")) {
        if (!($1 in seen)) { seen[$1]; n++ } } END { print n + 0 }' "$tmp/nginx/access.log"
}
results=$tmp/results.txt
: >"$results"

# One download by one client from one server; appends a line to $results.
download() {
    local server=$1 client=$2 size=$3 run=$4
    local name=${size}mib.bin url=${server_base[$server]}/${size}mib.bin dir=$tmp/dl/$client out
    rm -rf "$dir" && mkdir -p "$dir"
    local before
    before=$(access_lines)
    case $client in
    driver) out=$("$bin/bench-runstat" "$bin/bench-driver" "$url" "$dir" "$name" || true) ;;
    aria2c)
        out=$("$bin/bench-runstat" aria2c --file-allocation=none --connect-timeout=60 \
            --retry-wait=10 --max-tries=5 --continue=true --max-concurrent-downloads=16 \
            --split=16 --max-connection-per-server=16 --min-split-size=1M \
            --check-certificate=true --check-integrity=true --seed-time=0 --quiet=true \
            --allow-overwrite=true --auto-file-renaming=false --no-conf=true \
            --ca-certificate="$bundle" --dir="$dir" "$url" || true) ;;
    curl)
        out=$("$bin/bench-runstat" curl -sS --fail --http1.1 --cacert "$bundle" \
            -o "$dir/$name" "$url" || true) ;;
    once15) out=$("$bin/bench-runstat" "$bin/bench-engine" once15 "$url" "$dir" || true) ;;
    default) out=$("$bin/bench-runstat" "$bin/bench-engine" default "$url" "$dir" || true) ;;
    esac
    out=$(tr '\n' ' ' <<<"$out")
    local rc wall done_ns time_ns ok=0 got user sys
    rc=$(kv "$out" rc)
    user=$(kv "$out" user_us)
    sys=$(kv "$out" sys_us)
    wall=$(kv "$out" wall_ns)
    done_ns=$(kv "$out" done_ns)
    # Our programs report when the file was complete; aria2c and curl exit then.
    time_ns=${done_ns:-$wall}
    got=$(sha256sum "$dir/$name" 2>/dev/null | cut -d' ' -f1 || true)
    [ "$rc" = 0 ] && [ "$got" = "${sha[$size]}" ] && ok=1
    echo "server=$server size=$size client=$client run=$run ok=$ok time_ns=$time_ns" \
        "wall_ns=$wall cpu_us=$((${user:-0} + ${sys:-0})) rss_kb=$(kv "$out" maxrss_kb)" \
        "requests=$(($(access_lines) - before)) conns=$(data_conns "$before")" \
        "steps=$(kv "$out" steps)" \
        "in_run_ns=$(kv "$out" in_run_ns) download_ns=$(kv "$out" download_ns)" \
        "teardown_ns=$(kv "$out" teardown_ns)" >>"$results"
    [ $ok = 1 ] || say "FAILED: $client $size MiB from ${server_short[$server]} run $run: $out"
    rm -rf "$dir"
}

# --- Downloads, the clients taking turns --------------------------------------------------
# Every size from nginx's defaults; 32 MiB from the other two servers, by the driver, the bare
# engine at its cadence and the two peers.
clients=(driver aria2c curl once15 default)
groups=()
for s in $sizes; do groups+=("ranges $s"); done
groups+=("noranges 32" "records4k 32")
clients_of() {
    if [ "$1" = ranges ]; then echo "${clients[*]}"; else echo driver aria2c curl once15; fi
}
for g in "${groups[@]}"; do
    read -r srv s <<<"$g"
    read -ra gc <<<"$(clients_of "$srv")"
    n=$runs_small
    [ "$s" -ge 256 ] && n=$runs_large
    [ "$srv" = ranges ] || n=$runs_servers
    for r in $(seq "$n"); do
        say "downloads: $s MiB from ${server_short[$srv]}, run $r of $n"
        for i in "${!gc[@]}"; do
            download "$srv" "${gc[$(((i + r) % ${#gc[@]}))]}" "$s" "$r"
        done
    done
done

# --- The window ---------------------------------------------------------------------------
platform=xcb
if command -v Xvfb >/dev/null; then
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -dpi 96 -nolisten tcp 3>"$tmp/xvfb.display" \
        2>"$tmp/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$tmp/xvfb.display" ] && break; sleep 0.1; done
    export DISPLAY=:$(cat "$tmp/xvfb.display")
    platform_text="Xvfb $DISPLAY 1920x1080x24, 96 dpi (xcb)"
else
    platform=offscreen
    platform_text="offscreen platform (no Xvfb)"
fi

# Every window run gets a fresh home, so nothing of an earlier run is found.
in_sandbox() {
    local home=$tmp/home
    rm -rf "$home" && mkdir -p "$home"/{data,config,cache,runtime} && chmod 700 "$home/runtime"
    env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
        XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" LC_ALL=C.UTF-8 \
        LANG=C.UTF-8 QT_QPA_PLATFORM=$platform "$@"
}

say "start-up (release-configured build), $runs_startup runs of each program, taking turns"
: >"$tmp/startup.txt"
startup_progs=(window bareengine barewindow)
phase_keys="own_ms ctor_ms phase_engine_ms phase_style_ms phase_pages_ms phase_options_ms
    phase_translation_ms phase_catalogue_ms phase_picture_ms phase_ctor_rest_ms phase_show_qt_ms
    phase_show_rest_ms to_expose_ms"
for r in $(seq "$runs_startup"); do
    for i in "${!startup_progs[@]}"; do
        prog=${startup_progs[$(((i + r) % ${#startup_progs[@]}))]}
        case $prog in
        window) out=$(in_sandbox "$release_bin/bench-runstat" "$release_bin/bench-window" startup ||
            true) ;;
        *) out=$(in_sandbox "$release_bin/bench-runstat" "$release_bin/bench-$prog" || true) ;;
        esac
        out=$(tr '\n' ' ' <<<"$out")
        line="prog=$prog ok=$(kv "$out" ok) app_ms=$(kv "$out" app_ms)"
        line+=" built_ms=$(kv "$out" built_ms) show_ms=$(kv "$out" show_ms)"
        line+=" expose_ms=$(kv "$out" expose_ms) hwm_kb=$(kv "$out" hwm_kb)"
        line+=" engine_ms=$(kv "$out" engine_ms)"
        if [ $prog = window ]; then
            for key in $phase_keys; do line+=" $key=$(kv "$out" "$key")"; done
        else
            line+=" phase_show_qt_ms=$(kv "$out" show_qt_ms)"
        fi
        echo "$line" >>"$tmp/startup.txt"
        [ "$(kv "$out" ok)" = 1 ] || say "FAILED: start-up of $prog, run $r: $out"
        [ -z "$(kv "$out" phases_missing)" ] ||
            say "FAILED: the phase split of run $r did not see $(kv "$out" phases_missing)"
    done
done

say "idle window: 10 s on page 1, 10 s on page 2 with the slideshow"
idle_window=$(in_sandbox "$bin/bench-runstat" "$bin/bench-window" idle | tr '\n' ' ' || true)

say "the road through the real window (normal, and with a first URL that answers 404)"
declare -A road_out road_sha_ok
for road in normal retry; do
    road_out[$road]=$(in_sandbox "$bin/bench-runstat" "$bin/bench-window" road \
        "$base/$road" "$base/road/framquill-x64.exe" || true)
    got=$(sha256sum "$tmp/home/data/Pellandry/FramquillSetup/framquill-x64.exe" 2>/dev/null |
        cut -d' ' -f1 || true)
    road_sha_ok[$road]=0
    [ "$got" = "$road_sha" ] && road_sha_ok[$road]=1
done

say "driver idle after a download (${idle_s} s)"
mkdir -p "$tmp/dl/idle"
idle_driver=$("$bin/bench-runstat" "$bin/bench-driver" "$base/32mib.bin" "$tmp/dl/idle" \
    32mib.bin --idle "$idle_s" | tr '\n' ' ' || true)

# --- The table ----------------------------------------------------------------------------
aria2_version=$(aria2c --version 2>/dev/null | sed -n '1s/.* //p')
label() {
    case $1 in
    driver) echo "driver (MArai2Net + worker, Qt)" ;;
    aria2c) echo "aria2c $aria2_version (same options)" ;;
    curl) echo "curl (1 connection)" ;;
    once15) echo "engine RUN_ONCE /15 ms (no Qt)" ;;
    default) echo "engine RUN_DEFAULT (no Qt)" ;;
    esac
}
# The values of key $4 in the good runs of client $3 at size $2 from server $1.
col() { grep "^server=$1 size=$2 client=$3 " "$results" | grep " ok=1 " | while read -r line; do
    kv "$line" "$4"; done; }
rule() { printf '%s\n' "-----------------------------------------------------------------------------------------------------------"; }
# The lines of standard input that grep's arguments match. Under pipefail a grep that finds
# nothing fails, and a failing list must not end the script before the sections after it.
found() { grep "$@" || true; }
# Each line of $1 through the function $2, or the line $3 when $1 holds none.
each_line() {
    local line
    if [ -z "$1" ]; then
        printf '%s\n' "$3"
        return 0
    fi
    while read -r line; do "$2" "$line"; done <<<"$1"
}

echo
rule
printf '%s\n' "Download: nginx TLS on 127.0.0.1, random files, SHA-256 checked; median [min-max] of the runs"
printf '%s\n' "time = process start to file complete (our programs) or to exit (aria2c, curl)"
rule
printf '%-7s %-33s %5s %9s %24s %10s %9s %5s\n' size client ok "time s" "MiB/s median [min-max]" \
    "CPU s/GiB" "RSS MiB" reqs
declare -A med_rate med_cpu
shown=""
for g in "${groups[@]}"; do
    read -r srv s <<<"$g"
    read -ra gc <<<"$(clients_of "$srv")"
    [ "$srv" = "$shown" ] || printf '%s\n' "${server_label[$srv]}:"
    shown=$srv
    for c in "${gc[@]}"; do
        total=$(grep -c "^server=$srv size=$s client=$c " "$results" || true)
        good=$(grep "^server=$srv size=$s client=$c " "$results" | grep -c " ok=1 " || true)
        read -r t tmin tmax < <(col "$srv" "$s" "$c" time_ns | stats)
        read -r cpu _ _ < <(col "$srv" "$s" "$c" cpu_us | stats)
        read -r rss _ _ < <(col "$srv" "$s" "$c" rss_kb | stats)
        read -r req _ _ < <(col "$srv" "$s" "$c" requests | stats)
        if [ "$good" -gt 0 ]; then
            rate=$(awk -v s="$s" -v t="$t" 'BEGIN { printf "%.1f", s / (t / 1e9) }')
            rmin=$(awk -v s="$s" -v t="$tmax" 'BEGIN { printf "%.1f", s / (t / 1e9) }')
            rmax=$(awk -v s="$s" -v t="$tmin" 'BEGIN { printf "%.1f", s / (t / 1e9) }')
            cpug=$(awk -v s="$s" -v c="$cpu" 'BEGIN { printf "%.2f", c / 1e6 / (s / 1024) }')
            med_rate[$srv,$s,$c]=$rate
            med_cpu[$srv,$s,$c]=$cpug
            printf '%-7s %-33s %2s/%-2s %9.3f %24s %10s %9.1f %5s\n' "$s MiB" "$(label "$c")" \
                "$good" "$total" "$(awk -v t="$t" 'BEGIN { print t / 1e9 }')" \
                "$rate [$rmin-$rmax]" "$cpug" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" \
                "$req"
        else
            printf '%-7s %-33s %2s/%-2s %9s\n' "$s MiB" "$(label "$c")" "$good" "$total" failed
        fi
    done
    ratio() { awk -v a="${med_rate[$srv,$s,driver]:-0}" -v b="${med_rate[$srv,$s,$1]:-0}" \
        -v ca="${med_cpu[$srv,$s,driver]:-0}" -v cb="${med_cpu[$srv,$s,$1]:-0}" 'BEGIN {
        if (b == 0 || cb == 0) { print "n/a"; exit }
        printf "throughput %.3fx, CPU/GiB %.2fx", a / b, ca / cb }'; }
    printf '%-7s %s\n' "" "driver/aria2c: $(ratio aria2c);  driver/curl: $(ratio curl);  driver/engine-15ms: $(ratio once15)"
done
rule

# Where the driver's time goes: the bare engine's steps at the 15 ms cadence, and the ceiling
# they set (the connections that carried the file, each one TLS record per step) beside the
# rates measured from the add to the file complete.
for g in "${groups[@]}"; do
    read -r srv s <<<"$g"
    read -r steps _ _ < <(col "$srv" "$s" once15 steps | stats)
    read -r inrun _ _ < <(col "$srv" "$s" once15 in_run_ns | stats)
    read -r dl _ _ < <(col "$srv" "$s" once15 download_ns | stats)
    read -r conns _ _ < <(col "$srv" "$s" once15 conns | stats)
    read -r driver_dl _ _ < <(col "$srv" "$s" driver download_ns | stats)
    awk -v s="$s" -v srv="${server_short[$srv]}" -v st="$steps" -v ir="$inrun" -v dl="$dl" \
        -v c="$conns" -v rec="${record_kib[$srv]}" -v ddl="$driver_dl" 'BEGIN {
        if (st == "nan" || st == 0 || c == 0) { printf "%-7s %-17s engine at 15 ms: none\n", s " MiB", srv; exit }
        kib = s * 1024 / st
        ceil = c * rec / 1024 / 0.015
        eng = s / (dl / 1e9)
        drv = (ddl == "nan" || ddl == 0) ? "n/a" : sprintf("%.1f MiB/s (%.2fx)", s / (ddl / 1e9), s / (ddl / 1e9) / ceil)
        printf "%-7s %-17s engine at 15 ms: %d steps, %.0f KiB per step over the %d connection%s that carried the file (%.1f KiB each); inside aria2::run %.0f%% of the time\n", \
            s " MiB", srv, st, kib, c, c == 1 ? "" : "s", kib / c, 100 * ir / dl
        printf "%-7s %-17s ceiling %d x %d KiB / 15 ms = %.1f MiB/s; measured from the add to the file complete: engine at 15 ms %.1f MiB/s (%.2fx the ceiling), driver %s\n", \
            "", "", c, rec, ceil, eng, eng / ceil, drv }'
done
rule

# Start-up and memory on page 1.
printf '%s\n' "Start-up to the first Show / Expose event, and peak memory on page 1: a release-configured build (default settings, no extra CA), $platform_text; median [min-max] of $runs_startup runs, the three programs taking turns"
sel() { grep "^prog=$1 ok=1 " "$tmp/startup.txt" | while read -r l; do kv "$l" "$2"; done; }
declare -A med_show med_expose med_hwm
for prog in "${startup_progs[@]}"; do
    case $prog in
    window) name="MainWindow (as the program entry builds it)" ;;
    bareengine) name="bare Qt window + engine session" ;;
    barewindow) name="bare Qt window (one frameless QWidget)" ;;
    esac
    read -r sh shmin shmax < <(sel $prog show_ms | stats)
    read -r ex exmin exmax < <(sel $prog expose_ms | stats)
    read -r hwm _ _ < <(sel $prog hwm_kb | stats)
    read -r ap _ _ < <(sel $prog app_ms | stats)
    med_show[$prog]=$sh
    med_expose[$prog]=$ex
    med_hwm[$prog]=$hwm
    printf '  %-44s show %6.1f ms [%s-%s], expose %6.1f ms [%s-%s]; peak RSS %6.1f MiB\n' \
        "$name" "$sh" "$shmin" "$shmax" "$ex" "$exmin" "$exmax" \
        "$(awk -v k="$hwm" 'BEGIN { print k / 1024 }')"
    case $prog in
    window)
        read -r bu _ _ < <(sel $prog built_ms | stats)
        extra=", window built $bu" ;;
    bareengine)
        read -r en _ _ < <(sel $prog engine_ms | stats)
        extra=", engine session made in $en ms before the show" ;;
    *) extra="" ;;
    esac
    printf '  %-44s (medians: QApplication ready %s%s)\n' "" "$ap" "$extra"
done
printf '  %s\n' "bare Qt window + engine session: the bare window with the download driver made before its show (MArai2Net::instance: engine library initialised, session with the driver's options, worker), as the window must; it links the installer's library, so it loads the window's shared libraries"
awk -v ws="${med_show[window]}" -v bs="${med_show[bareengine]}" -v we="${med_expose[window]}" \
    -v be="${med_expose[bareengine]}" -v wh="${med_hwm[window]}" -v bh="${med_hwm[bareengine]}" 'BEGIN {
    if (ws == "nan" || bs == "nan" || bs == 0 || be == 0 || bh == 0) { print "  window / (bare window + engine session): n/a"; exit }
    printf "  window / (bare window + engine session): first show %.2fx, first expose %.2fx, peak RSS on page 1 %.2fx\n", ws / bs, we / be, wh / bh }'
rule

# Where the window's own build time goes.
read -r own ownmin ownmax < <(sel window own_ms | stats)
read -r engine _ _ < <(sel window phase_engine_ms | stats)
printf '%s\n' "The window's own build time, from \"new MainWindow\" to the return of its show() (the first-show steps included): median $own ms [$ownmin-$ownmax]"
printf '%s\n' "Its steps, each the median over the runs (medians need not add up), timed through the linker's --wrap around the calls that the constructor and the first show make:"
limit=$(awk -v o="$own" -v e="$engine" 'BEGIN { printf "%.1f", (o - e) / 5 }')
standout=""
while IFS='|' read -r key ours name what; do
    read -r m mmin mmax < <(sel window "$key" | stats)
    mark=" "
    if [ "$ours" = y ] && awk -v m="$m" -v l="$limit" 'BEGIN { exit !(m > l) }'; then
        mark="*"
        standout+=" $name;"
    fi
    if [ "$key" = phase_show_qt_ms ]; then
        read -r be _ _ < <(sel bareengine "$key" | stats)
        read -r bw _ _ < <(sel barewindow "$key" | stats)
        what+=" (the same in the bare window: $bw ms, with the engine session: $be ms)"
    fi
    printf '  %s %-24s %7.2f ms [%s-%s] %5.1f %%  %s\n' "$mark" "$name" "$m" "$mmin" "$mmax" \
        "$(awk -v m="$m" -v o="$own" 'BEGIN { printf "%.1f", 100 * m / o }')" "$what"
done <<'EOF'
phase_engine_ms|n|engine session|MArai2Net::instance: engine library initialised, session with the driver's options, worker
phase_style_ms|y|style sheet|MCommon::loadStyleSheet: main.qss read and set on the window (its rules apply as the widgets are polished)
phase_pages_ms|y|title bar and pages|createTitlePanel and createContentPanel without the slideshow's picture; Qt polishes page 1 here, as the page stack shows it
phase_options_ms|y|options panel|createFootPanel: the language selector with its 23 rows, the agreement label, the hidden path row
phase_translation_ms|y|translation load|retranslateUi without the picture: the catalogue loaded and installed, the texts set
phase_catalogue_ms|n|  of it QTranslator::load|the catalogue alone
phase_picture_ms|y|first picture|the slideshow's picture 1, read and scaled in its constructor, and set again by retranslateUi (read again only for another file or view size)
phase_ctor_rest_ms|y|rest of the constructor|flags, size, MCommon, central panel, download folder and its clean-up, connections, frame style
phase_show_qt_ms|n|show(), Qt|native window, polish and layout of the widgets under the style sheet, up to the window's Show event
phase_show_rest_ms|n|show(), the rest|after the first-show steps (language preselection, retranslateUi): the window mapped
EOF
read -r toex _ _ < <(sel window to_expose_ms | stats)
printf '    %-24s %7s ms  then the event loop until the first Expose event\n' "" "$toex"
printf '  %s\n' "* = a step of our own code above a fifth of the own time beyond the engine session ($limit ms):${standout:- none}"
rule

# Responsiveness along the road.
print_stall() {
    printf '          stall %6s ms at %8s ms, phase %-26s in %s\n' "$(kv "$1" late_ms)" \
        "$(kv "$1" at_ms)" "$(kv "$1" phase | tr '_' ' ')" "$(kv "$1" where | tr '_' ' ')"
}
print_phase() {
    printf '          while "%s": %s ticks, longest lateness %s ms\n' \
        "$(kv "$1" phase | tr '_' ' ')" "$(kv "$1" ticks)" "$(kv "$1" max_ms)"
}
print_call() {
    printf '          GUI-thread call %-62s x%-3s longest %8s ms\n' "$(kv "$1" path | tr '_' ' ')" \
        "$(kv "$1" count)" "$(kv "$1" longest_ms)"
}
printf '%s\n' "GUI thread stalls (a 10 ms timer, how late it fires) along the road through the real window: Install click, configuration, download of 256 MiB, setup run, page 3, Launch"
for road in normal retry; do
    out=${road_out[$road]}
    oneline=$(tr '\n' ' ' <<<"$out")
    summary=$(grep '^stall: summary' <<<"$out" || true)
    printf '  %-7s ok=%s (file SHA-256 %s, product launched %s), attempts %s, errors %s; last download %s ms (%s MiB/s); Install click to page 3 %s ms\n' \
        "$road" "$(kv "$oneline" road_ok)" "$([ "${road_sha_ok[$road]:-0}" = 1 ] && echo ok || echo WRONG)" \
        "$(kv "$oneline" launched)" "$(kv "$oneline" attempts)" "$(kv "$oneline" errors)" \
        "$(kv "$oneline" download_ms)" \
        "$(awk -v d="$(kv "$oneline" download_ms)" 'BEGIN { if (d > 0) printf "%.1f", 256 / (d / 1000); else print "n/a" }')" \
        "$(kv "$oneline" page3_ms)"
    printf '          %s\n' "after the loop: deleting the window took $(kv "$oneline" teardown_ms) ms, of it $(kv "$oneline" teardown_wait_ms) ms in the driver's bounded wait for its worker thread to end (normally within 3000 ms)"
    if [ -n "$summary" ]; then
        printf '          %s\n' "lateness p50 $(kv "$summary" p50_ms) ms, p99 $(kv "$summary" p99_ms) ms, max $(kv "$summary" max_ms) ms; longest apart from the plain waits (worker-thread end, setup start): $(kv "$summary" max_apart_from_plain_waits_ms) ms in $(kv "$summary" where | tr '_' ' ')"
    else
        printf '          %s\n' "lateness: none"
    fi
    # The four longest: ranks 1 to 4.
    each_line "$(found '^stall: rank=[1-4] ' <<<"$out")" print_stall "          stalls: none"
    each_line "$(found '^stall: phase=Downloading' <<<"$out")" print_phase \
        '          while "Downloading": none'
    each_line "$(found '^stall: call ' <<<"$out")" print_call "          GUI-thread calls: none"
done
rule

# Idle cost.
printf '%s\n' "Idle cost (process CPU and wakeups)"
printf '  %-58s %8s ms CPU, %5s wakeups\n' "window on page 1, 10 s" \
    "$(awk -v u="$(kv "$idle_window" page1_cpu_us)" 'BEGIN { printf "%.1f", u / 1000 }')" \
    "$(kv "$idle_window" page1_wakeups)"
printf '  %-58s %8s ms CPU, %5s wakeups\n' "window on page 2 with the slideshow, 10 s" \
    "$(awk -v u="$(kv "$idle_window" page2_cpu_us)" 'BEGIN { printf "%.1f", u / 1000 }')" \
    "$(kv "$idle_window" page2_wakeups)"
print_idle() {
    local u
    u=$(kv "$1" until_s)
    printf '  %-58s %8s ms CPU, %5s wakeups (worker thread %s)\n' \
        "driver after a download, seconds $((u - 10))-$u" \
        "$(awk -v c="$(kv "$1" cpu_us)" 'BEGIN { printf "%.1f", c / 1000 }')" \
        "$(kv "$1" wakeups)" "$(kv "$1" worker_wakeups)"
}
each_line "$(found -o 'idle: until_s=[0-9]* cpu_us=[0-9]* wakeups=[0-9]* worker_wakeups=[0-9]*' \
    <<<"$idle_driver")" print_idle "  driver after a download: none"
rule
