# The two commands a newcomer needs: `make run` and `make test`. Both install what is missing.
PRESET ?= dev
BUILD_DIR := build/$(PRESET)

.PHONY: deps configure build test faults soak run asan fuzz fuzz-build bench package clean devserver devserver-stop

deps:
	./scripts/install-deps.sh

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET)

# Tests mostly wait on the clock (tracks that play, time-outs, child processes), each in a sandbox
# of its own: on two cores the dev suite uses about a minute and a half of CPU in three. So a suite
# runs eight jobs per core; fewer leave the longest tests waiting for a slot. The one test that is
# sensitive to load runs alone (see How long in the README for what was measured).
TEST_JOBS ?= $(shell echo $$(( $$(nproc) * 8 )))

# CI's command: the whole suite (the fault suite included), and for the dev build then the same
# suite in the sanitizer build and every fuzz target for 30 s. Every build comes first, so that no
# compiler shares the machine with a test that measures time.
test: build
ifeq ($(PRESET),dev)
	$(MAKE) build PRESET=asan
	$(MAKE) fuzz-build
endif
	ctest --preset $(PRESET) -j $(TEST_JOBS)
	./tests/e2e/print_figures.sh $(BUILD_DIR)
ifeq ($(PRESET),dev)
	ctest --preset asan -j $(TEST_JOBS)
	./tests/e2e/print_figures.sh build/asan
	FUZZ_SECONDS=30 ./fuzz/run build/fuzz
endif

# The fault suite alone: the app, the service and the sound server as real processes, one fault
# per test, side by side.
faults: build
	ctest --test-dir $(BUILD_DIR) -L faults --output-on-failure -j $(TEST_JOBS)

# A venue's day of the optimised app, sped up (SOAK_MINUTES real minutes; the default stands for
# 8 hours): its memory, open files and threads over time, with their slopes.
soak:
	$(MAKE) configure PRESET=release
	cmake --build --preset release --target orvanta
	$(MAKE) configure PRESET=dev
	cmake --build --preset dev --target test_player_soak
	ORVANTA_E2E_APP=$(CURDIR)/build/release/src/orvanta ctest --test-dir build/dev -L soak --verbose

# ROLE=both opens two windows (player and controller) with separate preference stores.
ROLE ?= one
run: build
	PRESET=$(PRESET) ./scripts/run-app.sh $(ROLE)

# The sanitizer build (ASan and UBSan, leaks included) and the whole suite in it.
asan:
	$(MAKE) build PRESET=asan
	ctest --preset asan -j $(TEST_JOBS)

# Every libFuzzer target of fuzz/ for FUZZ_SECONDS each on its seed corpus; fails on any finding.
FUZZ_SECONDS ?= 60
fuzz: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) ./fuzz/run build/fuzz

fuzz-build:
	./scripts/install-deps.sh fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz

# The .deb of the optimised build, in build/release.
package:
	$(MAKE) build PRESET=release
	cd build/release && cpack

bench:
	$(MAKE) build PRESET=release
	./bench/run build/release

# The local demo service (API, realtime, audio) in the background; see README.
devserver: configure
	./scripts/run-devserver.sh

devserver-stop:
	./scripts/run-devserver.sh --stop

clean:
	rm -rf build
