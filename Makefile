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

# Fuzzes each reader of outside input (every core/fuzz/<name>_fuzz.cpp) with libFuzzer for FUZZ_TIME seconds.
# New inputs gather in $(BUILD)/fuzz/corpus/<name>; the committed seeds in core/fuzz/corpus are only read, and
# core/fuzz/<name>.dict is given to the fuzzer where it exists.
FUZZ_TIME ?= 120
FUZZ_CC ?= clang-19
FUZZ_CXX ?= clang++-19
FUZZ_NAMES := $(patsubst core/fuzz/%_fuzz.cpp,%,$(wildcard core/fuzz/*_fuzz.cpp))
fuzz:
	@scripts/install-deps --fuzz
	@CC=$(FUZZ_CC) CXX=$(FUZZ_CXX) cmake -S . -B $(BUILD)/fuzz $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DQUILLEX_FUZZ=ON -DQUILLEX_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)/fuzz -j $(JOBS) --target $(addsuffix _fuzz,$(FUZZ_NAMES))
	@for name in $(FUZZ_NAMES); do \
		mkdir -p $(BUILD)/fuzz/corpus/$$name; \
		dict=""; [ -f core/fuzz/$$name.dict ] && dict="-dict=core/fuzz/$$name.dict"; \
		$(BUILD)/fuzz/core/fuzz/$${name}_fuzz -max_total_time=$(FUZZ_TIME) $$dict \
			$(BUILD)/fuzz/corpus/$$name core/fuzz/corpus/$$name || exit 1; \
	done

# Starts the application on the user's data folder; on a library with no collection it makes a demo
# collection of DEMO cards and opens it.
DEMO ?= 1000
run: configure
	@cmake --build $(BUILD)/main -j $(JOBS) --target quillex5
	@$(BUILD)/main/Quillex5/quillex5 -demo $(DEMO)

clean:
	rm -rf $(BUILD)
