# Front door: `make run` shows the noise sample, `make paint` the paint sample, `make plasma`
# the plasma sample, `make test` builds and runs every test.
.PHONY: all deps build run-tree samples run paint plasma test stress bench fuzz install clean

all: build

# `make run`, `make paint` and `make plasma` install and build only what the library and the
# samples need, in a tree of their own without the tests; `make install` installs a Release
# build of the libraries, stripped, from another.
RUN_DIR := build/run

# Every package set: run, build, test, bench and docs.
deps:
	@scripts/install-deps.sh

# The default tree (the library, the samples and the tests) needs only its own packages.
build:
	@scripts/install-deps.sh build
	@cmake --preset default >/dev/null
	@cmake --build --preset default

run-tree:
	@scripts/install-deps.sh run
	@cmake --preset run >/dev/null

samples: run-tree
	@cmake --build $(RUN_DIR) --target noise paint plasma

run: samples
	@scripts/run-sample.sh $(RUN_DIR)/samples/noise/noise

paint: samples
	@scripts/run-sample.sh $(RUN_DIR)/samples/paint/paint

plasma: samples
	@scripts/run-sample.sh $(RUN_DIR)/samples/plasma/plasma

test:
	@scripts/install-deps.sh test
	@scripts/test-matrix.sh

# 10,000 signal storms against a program whose handlers close and draw (ZELVO_STORM_RUNS,
# ZELVO_STORM_JOBS and ZELVO_STORM_SEED change that; make test runs 100).
stress:
	@scripts/install-deps.sh test
	@cmake --preset default >/dev/null
	@cmake --build --preset default --target storm_tests storm_program
	@ZELVO_STORM_RUNS=$${ZELVO_STORM_RUNS:-10000} build/default/tests/reliability/storm_tests

bench:
	@scripts/install-deps.sh bench
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench
	@scripts/run-bench.sh build/bench

fuzz:
	@scripts/install-deps.sh test
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz
	@ZELVO_FUZZ_SECONDS=$${ZELVO_FUZZ_SECONDS:-300} scripts/run-fuzz.sh build/fuzz

install:
	@scripts/install-deps.sh run
	@cmake --preset release >/dev/null
	@cmake --build --preset release
	cmake --install build/release --strip $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf build
