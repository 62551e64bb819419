# The player's and developer's interface: make run, make test, make build, make bench, make clean.
BUILD_DIR := build
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: all deps configure build run test bench clean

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

clean:
	rm -rf $(BUILD_DIR) build-debug build-asan
