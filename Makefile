# Kestrelux: `make run` starts the program on the sample virtual console,
# `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@sh scripts/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@ninja -C $(BUILD) -j$(JOBS)

# Copies the sample console to build/console the first time, then runs in a
# window, or headless with the demo script when there is no display.
run: build
	@sh scripts/run.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

bench: build
	@$(BUILD)/bench/kx_bench

clean:
	rm -rf $(BUILD)
