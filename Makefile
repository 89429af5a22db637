# The two everyday commands: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all configure build run test bench install clean

all: build

configure:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/yoxapp

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DYOX_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@$(MAKE) -s -C . bench-run

bench-run:
	@bench/run.sh $(BUILD)

install: build
	@cmake --install $(BUILD)

clean:
	@rm -rf $(BUILD)
