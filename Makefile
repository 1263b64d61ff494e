# The two commands of the README: `make run` and `make test`. Both do all the
# set-up a fresh machine needs first.

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

# Debian packages the build and the test suite need.
PACKAGES := cmake ninja-build g++ clang clang-format libclang-rt-14-dev nlohmann-json3-dev \
            libgtest-dev libgmock-dev libxml2-utils ncurses-base ncurses-term ncurses-bin

.PHONY: all setup configure build run test fuzz clean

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

clean:
	rm -rf $(BUILD_DIR) build-asan build-tsan build-fuzz
