# PebbleCove: `make run` starts the program, `make test` runs every test.
# Both install what is missing first (scripts/setup).

PRESET ?= default
JOBS ?= $(shell nproc)

.PHONY: all setup build build-asan test test-asan run bench clean

all: build

setup:
	@scripts/setup

build: setup
	cmake --preset $(PRESET) >/dev/null
	cmake --build --preset $(PRESET) -j $(JOBS)

build-asan: setup
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)

test: build build-asan
	ctest --preset $(PRESET)
	ctest --preset asan

test-asan: build-asan
	ctest --preset asan

run: build
	@scripts/run

bench: build
	@scripts/bench

clean:
	rm -rf build
