# The two everyday commands: `make run` and `make test`.
#   make run                          build the program alone and start it
#   make test                         build everything, run every test
#   make install PREFIX=... DESTDIR=...   (PREFIX defaults to /usr/local)
#   make web-demo                     the program in a browser on 127.0.0.1
#   make windows                      yoxapp.exe for Windows (mingw-w64), in build-windows
BUILD ?= build
WINDOWS_BUILD ?= build-windows
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=

# CMake's own makefiles run as sub-makes: no "Entering directory" lines.
MAKEFLAGS += --no-print-directory

.PHONY: all configure build program run test bench bench-run install windows clean web-demo

all: build

configure:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the program: the tests are built by `make test`.
program: configure
	@cmake --build $(BUILD) -j $(JOBS) --target yoxapp

run: program
	@$(BUILD)/yoxapp

# A test skipped for a missing tool says which in its log: shown at the end.
test: build
	@test -f $(BUILD)/tests/CTestTestfile.cmake || \
	  { echo "make test: GoogleTest was not found when configuring (Debian: apt-get install libgtest-dev)"; exit 1; }
	@status=0; ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) || status=$$?; \
	grep -h '^SKIPPED:' $(BUILD)/Testing/Temporary/LastTest.log 2>/dev/null || true; exit $$status

bench:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DYOX_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@$(MAKE) -s bench-run

bench-run:
	@bench/run.sh $(BUILD)

# The program in a browser on 127.0.0.1 (websockify and socat; docs/web.md).
web-demo: program
	@web/demo.sh $(BUILD)

install: program
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# One static yoxapp.exe, cross-built with mingw-w64's posix-thread compilers.
windows:
	@cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target yoxapp

clean:
	@rm -rf $(BUILD)
