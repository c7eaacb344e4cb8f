# The two commands: `make play` and `make test`. Everything else is for developers.

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# CI builds with warnings as errors; so does everyone who sets WERROR=ON.
WERROR ?= $(if $(CI),ON,OFF)
CMAKE_FLAGS ?=

.PHONY: play test bench build deps configure tsan asan fuzz fuzz-run format clean soak docs-shots \
        package

play: build
	./$(BUILD)/quorvex $(ARGS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Computer against computer: DUEL_MATCHES matches on each level for each pairing of skills.
DUEL_MATCHES ?= 10
bench: build
	./$(BUILD)/bench/quorvex-bench
	./$(BUILD)/bench/quorvex-duel $(BUILD)/data $(DUEL_MATCHES) 4
	bench/host_cost.sh ./$(BUILD)/quorvex
	./$(BUILD)/tests/quorvex_xwin_tests --gtest_also_run_disabled_tests --gtest_filter='KeyLatency.*'
	bench/replay_export.sh ./$(BUILD)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

configure: deps
	cmake -S . -B $(BUILD) -DQUORVEX_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null

deps:
	@tools/install-deps

# One run of the game over the build's data: SOAK_MATCHES matches of random play from the
# title and back, then Quit; memory in use must not grow from the 50th match on. After
# `make asan`, `make soak BUILD=build-asan` runs it under AddressSanitizer.
SOAK_MATCHES ?= 500
# Then SOAK_COMPUTER_MATCHES matches of the computer against itself (hard against normal).
SOAK_COMPUTER_MATCHES ?= 100
soak: build
	./$(BUILD)/tests/quorvex-soak $(BUILD)/data $(SOAK_MATCHES)
	./$(BUILD)/tests/quorvex-soak $(BUILD)/data $(SOAK_COMPUTER_MATCHES) --computer

# The Debian package of a Release build without the tests: build-package/quorvex_*.deb.
package: deps
	cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	  -DQUORVEX_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null
	cmake --build build-package -j $(JOBS)
	cd build-package && cpack -G DEB

# Sanitizer builds of the whole suite, with clang.
tsan:
	$(MAKE) test BUILD=build-tsan CMAKE_FLAGS="-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DQUORVEX_SANITIZE=thread -DQUORVEX_BENCH=OFF"

asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DQUORVEX_SANITIZE=address,undefined -DQUORVEX_BENCH=OFF"

fuzz:
	$(MAKE) build BUILD=build-fuzz CMAKE_FLAGS="-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DQUORVEX_FUZZ=ON -DQUORVEX_BENCH=OFF"

# A short run of each fuzzer from its seeds (FUZZ_SECONDS each); a finding stops with its input.
FUZZ_SECONDS ?= 30
fuzz-run: fuzz
	mkdir -p build-fuzz/corpus/picture build-fuzz/corpus/level_table build-fuzz/corpus/script
	cp fuzz/seeds/script/* build-fuzz/corpus/script/
	cp fuzz/seeds/level_table/* build-fuzz/corpus/level_table/
	build-fuzz/fuzz/picture_fuzz_seeds build-fuzz/corpus/picture
	build-fuzz/fuzz/picture_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=8192 \
	  -artifact_prefix=build-fuzz/ build-fuzz/corpus/picture
	build-fuzz/fuzz/level_table_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=4096 \
	  -artifact_prefix=build-fuzz/ build-fuzz/corpus/level_table
	build-fuzz/fuzz/script_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=8192 \
	  -artifact_prefix=build-fuzz/ build-fuzz/corpus/script

# The README's pictures in docs/, from scripted runs of the game over the build's data.
docs-shots: build
	tools/make-docs-shots $(BUILD) docs

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-tsan build-asan build-fuzz build-package
