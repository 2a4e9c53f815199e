# make        build the server (build/hpil-server)
# make run    install what is missing, build, start the server
# make test   install what is missing, build, run every test
# make bench  build and run the benchmarks
# make asan, make tsan  the tests under the sanitizers
# make fuzz   build the fuzz targets with clang and run each for FUZZ_SECONDS
# make package  build the Debian package hpil-server_<version>_<arch>.deb here
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps configure build server run test bench asan tsan tsan-run package fuzz clean

all: build

deps:
	@bash scripts/install-deps

configure:
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

# The inner build runs without this make's flags, so its output stays plain.
CMAKE_BUILD = env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS cmake --build $(BUILD) -j $(JOBS)

build: configure
	@$(CMAKE_BUILD)

server: configure
	@$(CMAKE_BUILD) --target hpil-server hpil-lif

# A first start serves on a pseudo-terminal, so a new user sees a working
# server and the path to give the emulator, with a blank tape to format.
run: deps server
	@test -f $(BUILD)/hpil-server.ini || { printf '[Interface]\nPort=PTY\n' > $(BUILD)/hpil-server.ini; \
	  test -e $(BUILD)/TAPE.LIF || : > $(BUILD)/TAPE.LIF; }
	@$(BUILD)/hpil-server

test: deps build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure

bench: deps build
	@for b in $(BUILD)/bench/bench_*; do \
	  [ -f "$$b" ] && [ -x "$$b" ] || continue; \
	  echo "== $$(basename $$b)"; QT_QPA_PLATFORM=offscreen $$b || exit 1; \
	done

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer;
# CMAKE_FLAGS adds to the sanitizer's flags.
asan:
	@$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DHPIL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)"

# The loop, tape, display and printer tests under ThreadSanitizer; only
# their two test programs are built.
TSAN_FILTER = LoopLink.*:LoopTimer.*:LinkStartup.*:ReplyQueue.*:Tape*.*:Display*.*:Console*.*:ScreenBuffer.*:Helios*.*:LineEnd.*:ModeParameters.*:PrinterReset.*:PrinterDevice.*:TextPrinterInTheLink.*:VirtualLoop.*:Stretch*.*
tsan: deps
	@$(MAKE) configure BUILD=build-tsan CMAKE_FLAGS="-DHPIL_TSAN=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)"
	@$(MAKE) tsan-run BUILD=build-tsan

tsan-run:
	@$(CMAKE_BUILD) --target unit_tests integration_tests
	@cd $(BUILD)/tests && export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"; \
	  ./unit_tests --gtest_filter='$(TSAN_FILTER)' && ./integration_tests --gtest_filter='$(TSAN_FILTER)'

# libFuzzer targets (fuzz/fuzz_*.cpp), built with clang under AddressSanitizer
# and UndefinedBehaviorSanitizer, each run for FUZZ_SECONDS over its corpus.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DHPIL_FUZZ=ON $(CMAKE_FLAGS) >/dev/null
	@env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	@bash scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The package is built in $(BUILD) and copied here, so that
# `apt install ./hpil-server_*.deb` finds it.
package: deps server
	@rm -f $(BUILD)/hpil-server_*.deb hpil-server_*.deb
	@cd $(BUILD) && cpack -G DEB >/dev/null
	@cp $(BUILD)/hpil-server_*.deb .
	@ls hpil-server_*.deb

clean:
	rm -rf build build-asan build-tsan build-fuzz hpil-server_*.deb
