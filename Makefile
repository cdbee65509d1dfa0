# Entry points. `make run` and `make test` both start by installing whatever
# is missing (scripts/install-deps.sh is idempotent).
JOBS ?= $(shell nproc)
# A test that fails is run once more and must pass then; the output keeps the
# first failure, so a test that only passes on its second run stays visible.
CTEST_RETRY = --repeat until-pass:2
# Objects cached by ccache are shared between checkouts in other folders.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
CMAKE_GEN = -G Ninja
DEBUG_DIR = build/debug
ASAN_DIR = build/asan
TSAN_DIR = build/tsan
REL_DIR = build/rel

.PHONY: deps build test test-debug test-asan test-tsan run bench clean

deps:
	bash scripts/install-deps.sh

$(DEBUG_DIR)/build.ninja:
	cmake -S . -B $(DEBUG_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug

$(ASAN_DIR)/build.ninja:
	cmake -S . -B $(ASAN_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCLIENT_SANITIZE=ON -DCLIENT_BENCH=OFF

# Benchmarks measure optimised code: their own Release tree.
$(REL_DIR)/build.ninja:
	cmake -S . -B $(REL_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release

$(TSAN_DIR)/build.ninja:
	cmake -S . -B $(TSAN_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCLIENT_TSAN=ON -DCLIENT_BENCH=OFF

build: deps $(DEBUG_DIR)/build.ninja
	cmake --build $(DEBUG_DIR) -j $(JOBS)

test-debug: deps $(DEBUG_DIR)/build.ninja
	cmake --build $(DEBUG_DIR) -j $(JOBS)
	cd $(DEBUG_DIR) && ctest --output-on-failure $(CTEST_RETRY) -j $(JOBS)

test-asan: deps $(ASAN_DIR)/build.ninja
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure $(CTEST_RETRY) -j $(JOBS)

# Threaded tests (label "threads") under ThreadSanitizer.
test-tsan: deps $(TSAN_DIR)/build.ninja
	cmake --build $(TSAN_DIR) -j $(JOBS) --target threaded_tests
	cd $(TSAN_DIR) && TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/scripts/tsan-suppressions.txt" ctest --output-on-failure $(CTEST_RETRY) -j $(JOBS) -L threads

test: test-debug test-asan test-tsan

run: build
	bash scripts/run-client.sh

# `make bench` builds and runs every benchmark program (Release);
# `make bench BENCH=sprite_bench` only bench/sprite_bench.cpp's program.
BENCH ?= *
bench: deps $(REL_DIR)/build.ninja
	cmake --build $(REL_DIR) -j $(JOBS) --target benchmarks
	for b in $(REL_DIR)/bench/bench_$(BENCH); do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf build
