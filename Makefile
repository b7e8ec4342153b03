# Front door: `make run` shows the noise sample, `make test` builds and runs every test.
.PHONY: all deps build run test bench fuzz install clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default

run: build
	@scripts/run-noise.sh build/default/samples/noise/noise

test:
	@scripts/install-deps.sh test
	@scripts/test-matrix.sh

bench: deps
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench
	@scripts/run-bench.sh build/bench

fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz
	@ZELVO_FUZZ_SECONDS=$${ZELVO_FUZZ_SECONDS:-300} scripts/run-fuzz.sh build/fuzz

install: build
	cmake --install build/default $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf build
