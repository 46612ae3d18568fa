# Quillex: every target installs what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
GENERATOR := -G Ninja

.PHONY: deps configure build test bench fuzz run clean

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

# Fuzzes the readers of outside input with libFuzzer for FUZZ_TIME seconds each. New inputs gather in
# $(BUILD)/fuzz/corpus; the committed seeds in core/fuzz/corpus are only read.
FUZZ_TIME ?= 120
FUZZ_CC ?= clang-19
FUZZ_CXX ?= clang++-19
fuzz:
	@scripts/install-deps --fuzz
	@CC=$(FUZZ_CC) CXX=$(FUZZ_CXX) cmake -S . -B $(BUILD)/fuzz $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DQUILLEX_FUZZ=ON -DQUILLEX_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)/fuzz -j $(JOBS) --target json_fuzz archive_fuzz
	@mkdir -p $(BUILD)/fuzz/corpus/json $(BUILD)/fuzz/corpus/archive
	@$(BUILD)/fuzz/core/fuzz/json_fuzz -max_total_time=$(FUZZ_TIME) -dict=core/fuzz/json.dict \
		$(BUILD)/fuzz/corpus/json core/fuzz/corpus/json
	@$(BUILD)/fuzz/core/fuzz/archive_fuzz -max_total_time=$(FUZZ_TIME) -max_len=65536 \
		$(BUILD)/fuzz/corpus/archive core/fuzz/corpus/archive

run: deps
	@echo "Quillex has no window yet: the core library and its tests are all there is to run (make test)."

clean:
	rm -rf $(BUILD)
