#!/usr/bin/env bash
# Runs one libFuzzer target for a while: scripts/fuzz.sh TARGET [SECONDS]
# (default 60). The fuzz tree build/fuzz (clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer) is configured when it is missing and the
# target built; new inputs land in build/fuzz/corpus-TARGET, the seeds are
# read from the target's folders in the source tree, and an input that
# fails is written to build/fuzz/artifacts/. scripts/fuzz.sh with no
# target lists them. JOBS (default 4) is the build's parallelism; further
# arguments go to the fuzzer (-jobs=4, -runs=1000, ...).
set -euo pipefail
cd "$(dirname "$0")/.."

# target | program under build/fuzz | seed folders | fuzzer options
targets='
sio           | clib/fuzz/sio_fuzz             | clib/fuzz/corpus/sio            | -malloc_limit_mb=64
resdb         | clib/fuzz/resdb_fuzz           | clib/fuzz/corpus/resdb          | -max_len=4096
schema        | clib/fuzz/schema_fuzz          | clib/fuzz/corpus/schema         | -max_len=4096
config        | clib/fuzz/config_fuzz          | clib/fuzz/corpus/config         | -max_len=4096
container     | clib/fuzz/container_fuzz       | clib/fuzz/corpus/container      | -max_len=4096
sio_map       | clib/fuzz/sio_map_fuzz         | clib/fuzz/corpus/sio_map        | -malloc_limit_mb=64
decompress    | clib/fuzz/decompress_fuzz      | clib/fuzz/corpus/decompress     | -max_len=8192 -malloc_limit_mb=256
net_frame     | clib/fuzz/net_frame_fuzz       | clib/fuzz/corpus/net_frame      | -max_len=4096
texture       | engine/fuzz/texture_fuzz       | engine/fuzz/corpus/texture      | -max_len=4096
image         | engine/fuzz/image_fuzz         | engine/fuzz/corpus/image        | -max_len=4096 -malloc_limit_mb=256
sad           | sui/fuzz/sad_fuzz              | sui/fuzz/corpus/sad             | -max_len=4096 -malloc_limit_mb=256
sui_library   | sui/fuzz/sui_library_fuzz      | sui/fuzz/corpus/sui             | -max_len=8192 -malloc_limit_mb=256
update_reply  | supdate/fuzz/update_reply_fuzz | supdate/fuzz/corpus/update_reply | -max_len=4096 -malloc_limit_mb=256
update_block  | supdate/fuzz/update_block_fuzz | supdate/fuzz/corpus/update_block | -max_len=4096 -malloc_limit_mb=256
sio_lua       | bindings/fuzz/sio_lua_fuzz     | bindings/fuzz/corpus/sio_lua    | -max_len=4096 -malloc_limit_mb=256
settings      | app/fuzz/settings_fuzz         | app/fuzz/corpus/settings        | -max_len=4096
sui_screen    | app/fuzz/sui_screen_fuzz       | sui/fuzz/corpus/sui demo/ui     | -max_len=8192 -malloc_limit_mb=512
script        | app/fuzz/script_fuzz           | app/fuzz/corpus/script          | -max_len=4096 -malloc_limit_mb=512
'

field() { echo "$1" | cut -d'|' -f"$2" | xargs; }

if [ $# -lt 1 ]; then
  echo "usage: scripts/fuzz.sh TARGET [SECONDS] [fuzzer options...]; targets:" >&2
  echo "$targets" | sed '/^$/d' | while read -r line; do echo "  $(field "$line" 1)" >&2; done
  exit 2
fi
target=$1
seconds=${2:-60}
shift $(( $# < 2 ? $# : 2 ))
line=$(echo "$targets" | grep -E "^$target +\|" || true)
if [ -z "$line" ]; then
  echo "fuzz.sh: no target $target (scripts/fuzz.sh alone lists them)" >&2
  exit 2
fi
program=build/fuzz/$(field "$line" 2)
seeds=$(field "$line" 3)
options=$(field "$line" 4)

if [ ! -f build/fuzz/build.ninja ]; then
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCLIENT_FUZZ=ON -DCLIENT_SANITIZE=ON -DCLIENT_TESTS=OFF -DCLIENT_BENCH=OFF
fi
cmake --build build/fuzz -j "${JOBS:-4}" --target "$(basename "$program")"

corpus=build/fuzz/corpus-$target
mkdir -p "$corpus" build/fuzz/artifacts
# shellcheck disable=SC2086 # the seed folders and options are word lists
exec "$program" "$corpus" $seeds -max_total_time="$seconds" -artifact_prefix=build/fuzz/artifacts/"$target"- \
  $options "$@"
