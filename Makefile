# PebbleCove: `make run` starts the program, `make test` runs every test.
# Both install what is missing first (scripts/setup).

PRESET ?= default
JOBS ?= $(shell nproc)

.PHONY: all setup build build-asan build-tsan test test-asan test-tsan test-web run bench clean

all: build

setup:
	@scripts/setup

build: setup
	cmake --preset $(PRESET) >/dev/null
	cmake --build --preset $(PRESET) -j $(JOBS)

build-asan: setup
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)

# ThreadSanitizer builds only the unit tests of the layers below the
# framework (pebblecove_core_tests) and what they link.
build-tsan: setup
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)

# The front end's tests first, so ctest's summary closes the run.
test: build build-asan build-tsan
	$(MAKE) --no-print-directory test-web
	ctest --preset $(PRESET)
	ctest --preset asan
	ctest --preset tsan

# The front end's own tests (Vitest).
test-web: setup
	cd web && npx vitest run

test-asan: build-asan
	ctest --preset asan

test-tsan: build-tsan
	ctest --preset tsan

run: build
	@scripts/run

bench: build
	@scripts/bench

clean:
	rm -rf build
