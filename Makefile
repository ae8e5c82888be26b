# Kestrelux: `make run` starts the program on the sample virtual console,
# `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Extra CMake settings for the first configure, e.g. CMAKE_ARGS=-DKX_WERROR=ON.
CMAKE_ARGS ?=

.PHONY: all deps configure build run test test-asan bench screenshots clean

all: build

deps:
	@sh scripts/deps.sh

# CMake runs once; afterwards Ninja re-runs it by itself when a CMake file
# changes, so a build with nothing changed does nothing.
$(BUILD)/build.ninja:
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS) >/dev/null

configure: deps $(BUILD)/build.ninja

build: configure
	@ninja -C $(BUILD) -j$(JOBS)

# Copies the sample console to build/console the first time, then runs in a
# window, or headless with the demo script when there is no display.
run: build
	@sh scripts/run.sh $(BUILD)

# The pictures of every screen in README and docs/, made again from the demo
# script on a fresh sample console (a test checks that they still match).
screenshots: build
	@sh scripts/screenshots.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer
# (optimised lightly: the build is what takes the time).
ASAN_BUILD ?= build-asan
$(ASAN_BUILD)/build.ninja:
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 \
	  -DKX_SANITIZE=ON -DKX_BENCH=OFF $(CMAKE_ARGS) >/dev/null

test-asan: deps $(ASAN_BUILD)/build.ninja
	@ninja -C $(ASAN_BUILD) -j$(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j$(JOBS)

# The benchmarks compare against djpeg and ImageMagick, installed when missing.
bench: build
	@sh scripts/deps.sh bench
	@$(BUILD)/bench/kx_bench

clean:
	rm -rf $(BUILD)
