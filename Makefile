# Quillex: every target installs what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
GENERATOR := -G Ninja

.PHONY: deps configure build test sanitize bench fuzz tsan run account-service package clean

deps:
	@scripts/install-deps $(DEPS_FLAGS)

configure: deps
	@cmake -S . -B $(BUILD)/main $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD)/main -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD)/main --output-on-failure -j $(JOBS) --timeout 600

# Runs the tests of the core, the bindings and the core services under AddressSanitizer and
# UndefinedBehaviorSanitizer, as CI does after make test. Built with clang 19, which compiles this unoptimised, instrumented build in half the time g++ takes.
sanitize:
	@scripts/install-deps --clang
	@CC=clang-19 CXX=clang++-19 cmake -S . -B $(BUILD)/sanitize $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
		-DQUILLEX_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD)/sanitize -j $(JOBS)
	@ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		ctest --test-dir $(BUILD)/sanitize --output-on-failure -j $(JOBS) --timeout 900

# The measurement run plays on a demo of each of MEASURE_CARDS cards, on the processors of MEASURE_CORES
# alone when given ("0,1").
MEASURE_CARDS ?= 100000 300000
MEASURE_CORES ?=
bench: deps
	@cmake -S . -B $(BUILD)/bench $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DQUILLEX_BENCH=ON -DQUILLEX_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)/bench -j $(JOBS) --target core_bench app_bench quillex5
	@$(BUILD)/bench/core/bench/core_bench
	@$(BUILD)/bench/Quillex5/bench/app_bench
	@for cards in $(MEASURE_CARDS); do \
		CORES=$(MEASURE_CORES) scripts/measure-run $(BUILD)/bench/Quillex5/quillex5 $$cards || exit 1; \
	done

# Runs the tests of the core and the bindings under ThreadSanitizer (outside CI: its build and run take long);
# what libraries built without it do inside is suppressed in tools/sanitizers/tsan.supp.
tsan: deps
	@cmake -S . -B $(BUILD)/tsan $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DQUILLEX_SANITIZE=thread >/dev/null
	@cmake --build $(BUILD)/tsan -j $(JOBS)
	@TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tools/sanitizers/tsan.supp" \
		ctest --test-dir $(BUILD)/tsan --output-on-failure -j $(JOBS) --timeout 1800

# Fuzzes each reader of outside input (every <folder>/fuzz/<name>_fuzz.cpp of the core, the bindings and the
# application) with libFuzzer for FUZZ_TIME seconds. New inputs gather in $(BUILD)/fuzz/corpus/<name>; the
# committed seeds in <folder>/fuzz/corpus are only read, and <folder>/fuzz/<name>.dict is given to the fuzzer
# where it exists.
FUZZ_TIME ?= 120
FUZZ_CC ?= clang-19
FUZZ_CXX ?= clang++-19
FUZZ_SOURCES := $(wildcard core/fuzz/*_fuzz.cpp bindings/fuzz/*_fuzz.cpp Quillex5/fuzz/*_fuzz.cpp \
	services/account/fuzz/*_fuzz.cpp)
FUZZ_NAMES := $(patsubst %_fuzz.cpp,%,$(notdir $(FUZZ_SOURCES)))
fuzz:
	@scripts/install-deps --clang
	@CC=$(FUZZ_CC) CXX=$(FUZZ_CXX) cmake -S . -B $(BUILD)/fuzz $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DQUILLEX_FUZZ=ON -DQUILLEX_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)/fuzz -j $(JOBS) --target $(addsuffix _fuzz,$(FUZZ_NAMES))
	@for source in $(FUZZ_SOURCES); do \
		folder=$$(dirname $$source); name=$$(basename $$source _fuzz.cpp); \
		mkdir -p $(BUILD)/fuzz/corpus/$$name; \
		dict=""; [ -f $$folder/$$name.dict ] && dict="-dict=$$folder/$$name.dict"; \
		$(BUILD)/fuzz/$$folder/$${name}_fuzz -max_total_time=$(FUZZ_TIME) $$dict \
			$(BUILD)/fuzz/corpus/$$name $$folder/corpus/$$name || exit 1; \
	done

# Starts the application on the user's data folder; on a library with no collection it makes a demo
# collection of DEMO cards and opens it. It builds what `cmake --install` installs (the program, its modules
# and the account service), not the tests, so that an install after it finds every file.
DEMO ?= 1000
run: DEPS_FLAGS := --run
run: configure
	@cmake --build $(BUILD)/main -j $(JOBS) --target quillex_installed
	@$(BUILD)/main/Quillex5/quillex5 -demo $(DEMO)

# Starts the local account service on https://127.0.0.1:$(ACCOUNT_PORT)/v1 until Ctrl-C, its certificates made
# once in $(BUILD)/account-service/tls (clients trust authority.pem there) and its state kept in
# $(ACCOUNT_STATE) across its restarts. It mails nothing: its test hooks give the codes it would have sent.
ACCOUNT_PORT ?= 8443
ACCOUNT_STATE ?= $(BUILD)/account-service/state.sqlite
account-service: configure
	@cmake --build $(BUILD)/main -j $(JOBS) --target quillex_account_service
	@$(BUILD)/main/services/account/quillex_account_service --certificates $(BUILD)/account-service/tls \
		--port $(ACCOUNT_PORT) --store $(ACCOUNT_STATE) --test-hooks

# Builds the Debian packages quillex5 and quillex5-account-service from debian/, in a copy of the tree under
# $(BUILD)/package, where the .deb files are written (dpkg-buildpackage writes beside the tree it builds), and
# checks them with lintian: an error of lintian fails the target.
PACKAGE_DIR := $(abspath $(BUILD))/package
package:
	@scripts/install-deps --package
	@rm -rf $(PACKAGE_DIR) && mkdir -p $(PACKAGE_DIR)/quillex5
	@tar --exclude=./.git --exclude=./$(BUILD) --exclude=./build --exclude=node_modules -cf - . | tar -xf - -C $(PACKAGE_DIR)/quillex5
	@cd $(PACKAGE_DIR)/quillex5 && dpkg-buildpackage -b -us -uc -j$(JOBS)
	@lintian --fail-on error $(PACKAGE_DIR)/quillex5_*.changes
	@ls $(PACKAGE_DIR)/*.deb

clean:
	rm -rf $(BUILD)
