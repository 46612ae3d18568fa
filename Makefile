# Quillex: every target installs what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
GENERATOR := -G Ninja

.PHONY: deps configure build test bench run clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD)/main $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD)/main -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD)/main --output-on-failure -j $(JOBS) --timeout 600

bench: deps
	@cmake -S . -B $(BUILD)/bench $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DQUILLEX_BENCH=ON -DQUILLEX_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)/bench -j $(JOBS) --target core_bench
	@$(BUILD)/bench/core/bench/core_bench

run: deps
	@echo "Quillex has no window yet: the core library and its tests are all there is to run (make test)."

clean:
	rm -rf $(BUILD)
