# The two commands: `make play` and `make test`. Everything else is for developers.

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# CI builds with warnings as errors; so does everyone who sets WERROR=ON.
WERROR ?= $(if $(CI),ON,OFF)
CMAKE_FLAGS ?=

.PHONY: play meet test bench build deps configure tsan asan fuzz fuzz-run format clean soak docs-shots \
        package web web-deps test-web

play: build
	./$(BUILD)/quorvex $(ARGS)

# The meeting server on this machine, on its default port of every address (ARGS for others,
# such as ARGS="--bind 127.0.0.1 --port 24700"); Ctrl+C ends it.
meet: build
	./$(BUILD)/quorvex-meet $(ARGS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@if [ "$(WEB_TEST)" = yes ] && command -v emcc >/dev/null && command -v chromium >/dev/null; then \
	  $(MAKE) --no-print-directory test-web; \
	else \
	  echo "make test: emscripten or chromium is not installed, so the web page is not tested" \
	       "(make test-web installs them)"; \
	fi

# Computer against computer, and hard against a still player: DUEL_MATCHES matches on each of
# the duel's own hard levels for each pairing. It exits 1 when a target it prints is NOT MET;
# the benchmarks after it run all the same (the leading '-').
# 16 a level (144 matches a pairing, some 70 s on 2 cores): 8 swing some 5 points a sample.
DUEL_MATCHES ?= 16
bench: build
	./$(BUILD)/bench/quorvex-bench
	-./$(BUILD)/bench/quorvex-duel $(DUEL_MATCHES) 2
	bench/host_cost.sh ./$(BUILD)/quorvex
	./$(BUILD)/bench/quorvex-net-bench
	./$(BUILD)/bench/quorvex-meet-bench
	./$(BUILD)/tests/quorvex_xwin_tests --gtest_also_run_disabled_tests --gtest_filter='KeyLatency.*'
	bench/replay_export.sh ./$(BUILD)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

configure: deps
	cmake -S . -B $(BUILD) -DQUORVEX_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null

deps:
	@scripts/install-deps

# make test runs the web page's test too where emscripten and chromium are installed; the
# sanitizer builds leave it to the plain one.
WEB_TEST ?= yes

# The game as a static web page in $(WEB_BUILD): the game's sources built with emscripten,
# the data files painted by the native build's quorvex-tool. emcc at -O1 and above needs
# Debian's node modules, where this node does not look by itself.
WEB_BUILD ?= build-web
WEB_ENV = NODE_PATH=/usr/share/nodejs
web: web-deps configure
	cmake --build $(BUILD) -j $(JOBS) --target quorvex_data
	$(WEB_ENV) emcmake cmake -S hosts/web -B $(WEB_BUILD) -DQUORVEX_DATA_DIR=$(abspath $(BUILD))/data \
	  -DQUORVEX_WERROR=$(WERROR) >/dev/null
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

web-deps:
	@scripts/install-deps --web

# The page in headless Chromium, served from 127.0.0.1, against the virtual machine; then
# pages playing and watching online through a quorvex-meet on 127.0.0.1.
test-web: web
	cmake --build $(BUILD) -j $(JOBS) --target quorvex-meet
	python3 tests/web/page_test.py --page $(WEB_BUILD) --tool $(BUILD)/quorvex-tool \
	  --data $(BUILD)/data
	python3 tests/web/online_test.py --page $(WEB_BUILD) --tool $(BUILD)/quorvex-tool \
	  --meet $(BUILD)/quorvex-meet --data $(BUILD)/data

# One run of the game over the build's data: SOAK_MATCHES matches of random play from the
# title and back, then Quit; memory in use must not grow from the 50th match on. After
# `make asan`, `make soak BUILD=build-asan` runs it under AddressSanitizer.
SOAK_MATCHES ?= 500
# Then SOAK_COMPUTER_MATCHES matches of the computer against itself (hard against normal).
SOAK_COMPUTER_MATCHES ?= 100
# Then SOAK_NET_GAMES network games of the computer against itself through the tests' lossy
# relay, with no disagreement.
SOAK_NET_GAMES ?= 100
soak: build
	./$(BUILD)/tests/quorvex-soak $(BUILD)/data $(SOAK_MATCHES)
	./$(BUILD)/tests/quorvex-soak $(BUILD)/data $(SOAK_COMPUTER_MATCHES) --computer
	./$(BUILD)/tests/quorvex-net-soak $(BUILD)/data $(SOAK_NET_GAMES)

# The Debian package of a Release build without the tests: build-package/quorvex_*.deb.
package: deps
	cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	  -DQUORVEX_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null
	cmake --build build-package -j $(JOBS)
	cd build-package && cpack -G DEB

# Sanitizer builds of the whole suite, with clang.
tsan:
	$(MAKE) test BUILD=build-tsan WEB_TEST=no CMAKE_FLAGS="-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DQUORVEX_SANITIZE=thread -DQUORVEX_BENCH=OFF"

asan:
	$(MAKE) test BUILD=build-asan WEB_TEST=no CMAKE_FLAGS="-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DQUORVEX_SANITIZE=address,undefined -DQUORVEX_BENCH=OFF"

fuzz:
	$(MAKE) build BUILD=build-fuzz CMAKE_FLAGS="-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DQUORVEX_FUZZ=ON -DQUORVEX_BENCH=OFF"

# A short run of each fuzzer from its seeds (FUZZ_SECONDS each); a finding stops with its input.
FUZZ_SECONDS ?= 30
fuzz-run: fuzz
	mkdir -p build-fuzz/corpus/picture build-fuzz/corpus/level_table build-fuzz/corpus/script \
	  build-fuzz/corpus/log
	cp fuzz/seeds/script/* build-fuzz/corpus/script/
	cp fuzz/seeds/log/* build-fuzz/corpus/log/
	cp fuzz/seeds/level_table/* build-fuzz/corpus/level_table/
	build-fuzz/fuzz/picture_fuzz_seeds build-fuzz/corpus/picture
	build-fuzz/fuzz/picture_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=8192 \
	  -artifact_prefix=build-fuzz/ build-fuzz/corpus/picture
	build-fuzz/fuzz/level_table_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=4096 \
	  -artifact_prefix=build-fuzz/ build-fuzz/corpus/level_table
	build-fuzz/fuzz/script_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=8192 \
	  -artifact_prefix=build-fuzz/ build-fuzz/corpus/script
	build-fuzz/fuzz/log_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=8192 \
	  -artifact_prefix=build-fuzz/ build-fuzz/corpus/log
	mkdir -p build-fuzz/corpus/net_packet
	cp fuzz/seeds/net_packet/* build-fuzz/corpus/net_packet/
	build-fuzz/fuzz/net_packet_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=4096 \
	  -artifact_prefix=build-fuzz/ build-fuzz/corpus/net_packet
	mkdir -p build-fuzz/corpus/meet_message
	cp fuzz/seeds/meet_message/* build-fuzz/corpus/meet_message/
	build-fuzz/fuzz/meet_message_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=4300 \
	  -artifact_prefix=build-fuzz/ build-fuzz/corpus/meet_message

# The README's pictures in docs/, from scripted runs of the game over the build's data.
docs-shots: build
	scripts/make-docs-shots $(BUILD) docs

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-tsan build-asan build-fuzz build-package build-web
