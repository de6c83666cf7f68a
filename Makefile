# Front door: `make run` starts the calculator, `make test` runs every test
# (a normal build and one under AddressSanitizer and UBSan), and the tests
# that run threads once more under ThreadSanitizer.
BUILD   ?= build
SANBUILD ?= build-asan
TSANBUILD ?= build-tsan
PREFIX  ?= /usr/local
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build run test test-fast sanitize tsan install clean bench fuzz storm pictures

all: build

deps:
	@tools/deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Only the calculator is built before it starts; `make test` builds the rest.
run: deps $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS) --target straymix >/dev/null
	@$(BUILD)/straymix

$(SANBUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(SANBUILD) -DCMAKE_BUILD_TYPE=Debug -DSTRAYMIX_SANITIZE=ON >/dev/null

sanitize: deps $(SANBUILD)/CMakeCache.txt
	cmake --build $(SANBUILD) -j $(JOBS)

$(TSANBUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(TSANBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTRAYMIX_TSAN=ON >/dev/null

tsan: deps $(TSANBUILD)/CMakeCache.txt
	cmake --build $(TSANBUILD) -j $(JOBS)

test-fast: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test: build sanitize tsan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(SANBUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)
	cd $(TSANBUILD) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -L threaded

# The pictures that the README shows, drawn by the programs themselves.
pictures: build
	$(BUILD)/scan/straymix-scan --svg docs/hilltop-scan.svg docs/hilltop.csv >/dev/null
	tools/plan_picture.sh $(BUILD) docs/plan.svg

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(SANBUILD) $(TSANBUILD)

# A storm of random keys with any seed and length:
#   make storm SEED=123 KEYS=10000000
SEED ?= 20261231
KEYS ?= 1000000
storm: build
	STRAYMIX_STORM_SEED=$(SEED) STRAYMIX_STORM_KEYS=$(KEYS) \
	  $(BUILD)/tests/calc_tests --gtest_filter='Storm.*'

# The fuzz targets (clang's libFuzzer), FUZZ_SECONDS a target.
FUZZ_SECONDS ?= 20
fuzz:
	FUZZ_BUILD=build-fuzz fuzz/run.sh $(FUZZ_SECONDS)

# The calculator's benchmarks (bench/README.md); FIGURE is one of startup,
# bytes, idle, rss, instructions or all.
FIGURE ?= all
bench: build
	cmake --build $(BUILD) --target calc_bench calc_bare calc_launch
	bench/calc.sh $(BUILD) $(FIGURE)
