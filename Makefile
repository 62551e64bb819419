# The player's and developer's interface: make run, make test, make build, make bench, make fuzz, make clean.
BUILD_DIR := build
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: all deps configure build run test bench fuzz clean

all: build

deps:
	@bash scripts/deps.sh

$(BUILD_DIR)/build.ninja:
	cmake --preset release

configure: $(BUILD_DIR)/build.ninja

build: deps configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/bin/kestrune $(ARGS)

test: build
	cd $(BUILD_DIR) && ALSOFT_DRIVERS=null ctest --output-on-failure -j $(JOBS) --timeout 600

bench: build
	@bash bench/run_all.sh $(BUILD_DIR)

# The decoders of recorded runs under libFuzzer, FUZZ_TIME seconds per target; never part of make test.
FUZZ_TIME ?= 60
fuzz:
	@bash scripts/deps.sh --fuzz
	cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
	cmake --build build-fuzz -j $(JOBS)
	bash fuzz/run.sh build-fuzz $(FUZZ_TIME)

clean:
	rm -rf $(BUILD_DIR) build-debug build-asan build-fuzz
