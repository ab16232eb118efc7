# Shared by scripts/run and scripts/test: install what is missing, configure and build.
set -euo pipefail

VELMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VELMORA_PRESET="${VELMORA_PRESET:-release}"
VELMORA_BUILD_DIR="$VELMORA_ROOT/build/$VELMORA_PRESET"
# For the asan preset: what LeakSanitizer leaves to the libraries that own it.
export LSAN_OPTIONS="suppressions=$VELMORA_ROOT/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The packages of scripts/packages.txt; those marked "ci" only when CI=true.
velmora_wanted_packages() {
    local ci=0
    [ "${CI:-}" = true ] && ci=1
    awk -v ci="$ci" '!/^[[:space:]]*(#|$)/ && ($2 != "ci" || ci) { print $1 }' \
        "$VELMORA_ROOT/scripts/packages.txt"
}

velmora_install_packages() {
    local missing=()
    for pkg in $(velmora_wanted_packages); do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

velmora_build() {
    cmake --preset "$VELMORA_PRESET" -S "$VELMORA_ROOT" >/dev/null
    cmake --build "$VELMORA_BUILD_DIR" -j "$(nproc)"
}

# ctest over a build folder (further arguments to ctest), the fault trials' counts shown after
# it, passed or failed, one "fault trial …" line each.
velmora_ctest() {
    local dir=$1
    shift
    local counts
    counts="$(cd "$dir" && pwd)/fault-trial-counts.txt"
    rm -f "$counts"
    local status=0
    VELMORA_FAULT_TRIAL_COUNTS="$counts" ctest --test-dir "$dir" --output-on-failure "$@" \
        || status=$?
    if [ -s "$counts" ]; then
        sed 's/^/fault trial /' "$counts"
    fi
    return "$status"
}
