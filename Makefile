# Entry points. `make run` and `make test` both start by installing whatever
# is missing (scripts/install-deps.sh is idempotent).
JOBS ?= $(shell nproc)
# A test that fails is run once more and must pass then; the output keeps the
# first failure, and after each tree's tests scripts/retried-tests.py names
# every test that only passed on its second run (with the cases that failed
# first), so CI's log shows them.
CTEST_RETRY = --repeat until-pass:2
# $(call ctest,<dir>,<ctest options>,<environment>): runs a tree's tests with
# the retry, names the retried ones, and keeps ctest's exit status.
define ctest
	(cd $(1) && $(3) ctest --output-on-failure $(CTEST_RETRY) -j $(JOBS) $(2)); \
	status=$$?; python3 scripts/retried-tests.py $(1); exit $$status
endef
# Objects cached by ccache are shared between checkouts in other folders.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
CMAKE_GEN = -G Ninja
DEBUG_DIR = build/debug
ASAN_DIR = build/asan
TSAN_DIR = build/tsan
REL_DIR = build/rel

.PHONY: help deps build test test-debug test-asan test-tsan run bench clean

# A plain `make` names the entry points and does nothing else.
help:
	@echo "make run     install what is missing, build, run the client on the demo content"
	@echo "make test    install what is missing, build, run every test (debug, ASan+UBSan, TSan)"
	@echo "Also: make deps, build, test-debug, test-asan, test-tsan, bench, clean (README.md)."

deps:
	bash scripts/install-deps.sh

# Compilers of the test trees; empty means the default one (CC/CXX, else
# cc/c++). The debug tree (make build, run, test-debug) and the sanitizer
# trees (test-asan, test-tsan) are compiled with clang when it is installed:
# at -O0 it compiles our sources about a third faster than g++, and it builds
# the sanitizer trees in about 60% of g++'s CPU time. Without clang they fall
# back to the default compiler. DEBUG_CC/DEBUG_CXX and SAN_CC/SAN_CXX name others
# (`make test-asan SAN_CC=gcc SAN_CXX=g++`).
# Looked up when a tree is configured, after `deps` ran: on a fresh machine
# clang is only installed by then.
CLANG_FOUND = $(shell command -v clang >/dev/null && command -v clang++ >/dev/null && echo 1)
DEBUG_CC ?= $(if $(CLANG_FOUND),clang)
DEBUG_CXX ?= $(if $(CLANG_FOUND),clang++)
SAN_CC ?= $(if $(CLANG_FOUND),clang)
SAN_CXX ?= $(if $(CLANG_FOUND),clang++)

# $(call configure,<dir>,<cc>,<c++>,<cmake options>): configures a test tree
# unless it is configured already with that compiler. CMake keeps a tree's
# first compiler, so a tree made with another one (an older checkout's g++
# tree) is configured afresh; its objects are then rebuilt.
define configure
	@cc=$$(command -v $(or $(2),$${CC:-cc})); cxx=$$(command -v $(or $(3),$${CXX:-c++})); \
	have=$$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' $(1)/CMakeCache.txt 2>/dev/null); \
	if [ ! -f $(1)/build.ninja ] || [ "$$have" != "$$cxx" ]; then \
	  if [ -n "$$have" ]; then echo "$(1) was configured with $$have: configuring it with $$cxx"; fi; \
	  rm -rf $(1)/CMakeCache.txt $(1)/CMakeFiles; \
	  echo cmake -S . -B $(1) $(CMAKE_GEN) -DCMAKE_C_COMPILER=$$cc -DCMAKE_CXX_COMPILER=$$cxx $(4); \
	  cmake -S . -B $(1) $(CMAKE_GEN) -DCMAKE_C_COMPILER=$$cc -DCMAKE_CXX_COMPILER=$$cxx $(4); \
	fi
endef
DEBUG_OPTS = -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTS = -DCMAKE_BUILD_TYPE=Debug -DCLIENT_SANITIZE=ON -DCLIENT_BENCH=OFF
TSAN_OPTS = -DCMAKE_BUILD_TYPE=Debug -DCLIENT_TSAN=ON -DCLIENT_BENCH=OFF

# Benchmarks measure optimised code: their own Release tree, on the default
# compiler (the benchmark figures so far were measured with g++).
$(REL_DIR)/build.ninja:
	cmake -S . -B $(REL_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release

build: deps
	$(call configure,$(DEBUG_DIR),$(DEBUG_CC),$(DEBUG_CXX),$(DEBUG_OPTS))
	cmake --build $(DEBUG_DIR) -j $(JOBS)

test-debug: deps
	$(call configure,$(DEBUG_DIR),$(DEBUG_CC),$(DEBUG_CXX),$(DEBUG_OPTS))
	cmake --build $(DEBUG_DIR) -j $(JOBS)
	$(call ctest,$(DEBUG_DIR))

test-asan: deps
	$(call configure,$(ASAN_DIR),$(SAN_CC),$(SAN_CXX),$(ASAN_OPTS))
	cmake --build $(ASAN_DIR) -j $(JOBS)
	$(call ctest,$(ASAN_DIR),,ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1)

# Threaded tests (label "threads") under ThreadSanitizer.
test-tsan: deps
	$(call configure,$(TSAN_DIR),$(SAN_CC),$(SAN_CXX),$(TSAN_OPTS))
	cmake --build $(TSAN_DIR) -j $(JOBS) --target threaded_tests
	$(call ctest,$(TSAN_DIR),-L threads,TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/scripts/tsan-suppressions.txt")

test: test-debug test-asan test-tsan

run: build
	bash scripts/run-client.sh

# `make bench` builds and runs every benchmark program (Release), each case
# in a process of its own (bench/run_cases.sh): a case is never measured on
# the heap and caches an earlier one left behind.
# `make bench BENCH=sprite_bench` only bench/sprite_bench.cpp's program.
BENCH ?= *
bench: deps $(REL_DIR)/build.ninja
	cmake --build $(REL_DIR) -j $(JOBS) --target benchmarks
	for b in $(REL_DIR)/bench/bench_$(BENCH); do [ -x "$$b" ] && bash bench/run_cases.sh "$$b"; done

clean:
	rm -rf build
