# The two commands of the README: `make run` and `make test`. Both do all the
# set-up a fresh machine needs first.

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

# Debian packages the build and the test suite need.
PACKAGES := cmake ninja-build g++ clang clang-format libclang-rt-14-dev nlohmann-json3-dev \
            libboost-stacktrace-dev libgtest-dev libgmock-dev libxml2-utils ncurses-base ncurses-term ncurses-bin

.PHONY: all setup configure build run test fuzz bench clean

all: build

setup:
	@./scripts/install-packages $(PACKAGES)

$(BUILD_DIR)/build.ninja: | setup
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: setup $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The four scenarios against the stand-in tool.
run: build
	QOR_BIN_EXE_mav=$(CURDIR)/$(BUILD_DIR)/mav $(BUILD_DIR)/auto_pick_integration

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS each, from its seed corpus (clang build).
FUZZ_SECONDS ?= 300
fuzz: setup
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	./scripts/run-fuzzers $(FUZZ_SECONDS)

# The benchmark table (bench/README.md): a Release build of its own in
# BENCH_DIR, then every row measured beside its floor.
BENCH_DIR ?= build-bench
BENCH_PACKAGES := libbenchmark-dev
bench: setup
	@./scripts/install-packages $(BENCH_PACKAGES)
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOR_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS) --target run_benchmarks
	$(BENCH_DIR)/run_benchmarks

clean:
	rm -rf $(BUILD_DIR) build-asan build-tsan build-fuzz $(BENCH_DIR)
