# PebbleCove: `make run` starts the program, `make test` runs every test.
# Both install what is missing first (scripts/setup).

PRESET ?= default
JOBS ?= $(shell nproc)

.PHONY: all setup build build-asan test test-asan test-web run bench clean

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
	$(MAKE) test-web

# The front end's own tests (Vitest).
test-web: setup
	cd web && npx vitest run

test-asan: build-asan
	ctest --preset asan

run: build
	@scripts/run

bench: build
	@scripts/bench

clean:
	rm -rf build
