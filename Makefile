# The two commands of the README: `make run` and `make test`. Both do all the
# set-up a fresh machine needs first, each no more than it needs.

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

# Debian packages: building the two programs needs few; the project's own
# tests, the fuzzing build and the formatting check need the rest.
RUN_PACKAGES := cmake ninja-build g++ nlohmann-json3-dev libboost-stacktrace-dev
TEST_PACKAGES := $(RUN_PACKAGES) clang clang-format libclang-rt-14-dev libgtest-dev libgmock-dev \
                 libxml2-utils ncurses-base ncurses-term ncurses-bin pkgconf git

CONFIGURE := cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

.PHONY: all setup configure build programs run test fuzz bench clean

all: build

setup:
	@./scripts/install-packages $(TEST_PACKAGES)

# The project's own tests (BUILD_TESTING) are configured in for `make test`
# and every later build; `make run` leaves a build that has them as it is.
configure: setup
	@grep -qx 'BUILD_TESTING:BOOL=ON' $(BUILD_DIR)/CMakeCache.txt 2>/dev/null \
	  && test -f $(BUILD_DIR)/build.ninja || $(CONFIGURE) -DBUILD_TESTING=ON

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The two programs only, with no more installed than they need.
programs:
	@./scripts/install-packages $(RUN_PACKAGES)
	@test -f $(BUILD_DIR)/build.ninja || $(CONFIGURE) -DBUILD_TESTING=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS) --target auto_pick_integration mav

# The four scenarios against the stand-in tool, which the program finds
# beside itself, or against the tool MAV names: `make run MAV=/path/to/mav`.
# MAV goes to the shell as one single-quoted word whatever it holds: each '
# written as '\'', and taken with $(value) so that a $ in it stays a $.
quoted_mav = '$(subst ','\'',$(value MAV))'
run: programs
	$(if $(value MAV),QOR_BIN_EXE_mav=$(quoted_mav) )$(BUILD_DIR)/auto_pick_integration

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
