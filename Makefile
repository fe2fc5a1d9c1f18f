# The two commands a newcomer needs: `make` and `make test`.
BUILD   ?= build
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test clean

all: build
	@echo
	@echo "Build finished: $(BUILD)"

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)

# Sanitizers and fuzzing: clang builds in their own folders (build-asan, build-tsan,
# build-fuzz); see scripts/sanitize.sh and scripts/fuzz.sh.
FUZZ_SECONDS ?= 60

.PHONY: sanitize sanitize-engine fuzz

sanitize: deps
	@JOBS=$(JOBS) scripts/sanitize.sh all

sanitize-engine: deps
	@JOBS=$(JOBS) scripts/sanitize.sh engine

fuzz: deps
	@JOBS=$(JOBS) FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz.sh
