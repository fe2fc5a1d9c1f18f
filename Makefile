# The two commands a newcomer needs: `make` and `make test`.
BUILD   ?= build
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test clean

# Where `make` puts the plug-ins for the current user, and where the build leaves them.
VST3_DIR  ?= $(HOME)/.vst3
LV2_DIR   ?= $(HOME)/.lv2
ARTEFACTS := $(BUILD)/plugin/Quillomere_artefacts/Release

all: build install-plugins demo
	@echo
	@echo "Build finished: $(BUILD)"
	@echo "  VST3 plug-in:    $(VST3_DIR)/Quillomere.vst3"
	@echo "  LV2 plug-in:     $(LV2_DIR)/Quillomere.lv2"
	@echo "  Standalone app:  $(abspath $(ARTEFACTS))/Standalone/Quillomere"
	@echo "  Demo:            $(abspath $(BUILD))/demo.wav"
	@if [ -f $(BUILD)/editor.png ]; then echo "  Editor picture:  $(abspath $(BUILD))/editor.png"; fi

deps:
	@scripts/install-deps.sh

# CMakePresets.json's release preset; BUILD and CMAKE_FLAGS override its folder and settings.
configure: deps
	@cmake --preset release -B $(BUILD) $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)

# Copies the built bundles over any earlier install.
.PHONY: install-plugins demo
install-plugins: build
	@mkdir -p $(VST3_DIR) $(LV2_DIR)
	@rm -rf $(VST3_DIR)/Quillomere.vst3 $(LV2_DIR)/Quillomere.lv2
	@cp -R $(ARTEFACTS)/VST3/Quillomere.vst3 $(VST3_DIR)/
	@cp -R $(ARTEFACTS)/LV2/Quillomere.lv2 $(LV2_DIR)/

# A few seconds of the instrument rendered offline through the real processor.
demo: build
	@$(BUILD)/tools/render/quillomere-render --out $(BUILD)/demo.wav

# Sanitizers and fuzzing: clang builds from CMakePresets.json's presets, each in its own folder
# (build-asan, build-tsan, build-fuzz, ...); see scripts/sanitize.sh and scripts/fuzz.sh.
FUZZ_SECONDS ?= 60

.PHONY: sanitize sanitize-engine fuzz

sanitize: deps
	@JOBS=$(JOBS) scripts/sanitize.sh all

sanitize-engine: deps
	@JOBS=$(JOBS) scripts/sanitize.sh engine

fuzz: deps
	@JOBS=$(JOBS) FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz.sh

# The engine benchmark, the processor's block cost, the side-by-side table of the plain
# per-voice render and the lanes (CPU seconds, and whether their output is identical), and the
# CPU time of 1, 2 and 4 instances each on its own thread, at the best SIMD level or BENCH_LEVEL
# (AVX2, SSE4, ...).
BENCH_SECONDS ?= 5
BENCH_LEVEL ?=

.PHONY: bench
bench: build
	@$(BUILD)/tools/bench/quillomere_bench --benchmark_counters_tabular=true
	@$(BUILD)/tools/bench/quillomere_processor_bench --benchmark_counters_tabular=true
	@echo
	@$(BUILD)/tools/bench/quillomere_bench --compare $(BENCH_SECONDS) $(BENCH_LEVEL)
	@$(BUILD)/tools/bench/quillomere_bench --instances $(BENCH_SECONDS) $(BENCH_LEVEL)

# Arm64. Elsewhere: Debian's aarch64 cross compiler and arm64 packages build everything but the
# benchmarks into ARM64_BUILD (CMakePresets.json's arm64 preset), the layer check reads its
# compile commands, and its tests run under qemu-user, among them renders compared byte for byte
# with this machine's render tool. On an Arm machine: the same project built natively, as `make
# test` builds it.
ARM64_BUILD ?= build-arm64
.PHONY: arm64
ifeq ($(shell uname -m),aarch64)
arm64:
	@$(MAKE) test BUILD=$(ARM64_BUILD)
else
arm64:
	@scripts/install-deps.sh arm64
	@cmake --preset release -B $(BUILD) $(CMAKE_FLAGS) > /dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target QuillomereRender
	@cmake --preset arm64 -B $(ARM64_BUILD) \
	  -DQUILLOMERE_REFERENCE_RENDER_TOOL=$(abspath $(BUILD))/tools/render/quillomere-render > /dev/null
	@cmake --build $(ARM64_BUILD) -j $(JOBS)
	@scripts/check-layers.sh -DCMAKE_TOOLCHAIN_FILE=$(abspath cmake/aarch64-linux-gnu.cmake)
	@cd $(ARM64_BUILD) && ctest --output-on-failure -j $(JOBS)
endif
