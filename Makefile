# The two commands a newcomer needs: `make run` and `make test`. Both install what is missing.
PRESET ?= dev
BUILD_DIR := build/$(PRESET)

.PHONY: deps configure build test faults soak run asan fuzz bench package clean devserver devserver-stop

deps:
	./scripts/install-deps.sh

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET)

# CI's command: the whole suite (the fault suite included), and for the dev build then the same
# suite in the sanitizer build and every fuzz target for 30 s.
test: build
	ctest --preset $(PRESET)
ifeq ($(PRESET),dev)
	$(MAKE) asan
	$(MAKE) fuzz FUZZ_SECONDS=30
endif

# The fault suite alone: the app, the service and the sound server as real processes, one fault at a time.
faults: build
	ctest --test-dir $(BUILD_DIR) -L faults --output-on-failure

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
	ctest --preset asan

# Every libFuzzer target of fuzz/ for FUZZ_SECONDS each on its seed corpus; fails on any finding.
FUZZ_SECONDS ?= 60
fuzz:
	./scripts/install-deps.sh fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) ./fuzz/run build/fuzz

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
