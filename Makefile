# Front door: the README's two commands are `make demo` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build test demo bench soak clean format format-check fuzz package

deps:
	@scripts/install-deps

# HTRB_WERROR=1 turns compiler warnings into errors (CI).
HTRB_WERROR ?= 0
build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHTRB_WERROR=$(HTRB_WERROR) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

demo: build
	@scripts/demo

# Three strands store a 1000-hour order each through link faults, kill -9 and a database outage (about
# 25 minutes; scripts/soak --help). Not part of `make test`.
soak: build
	@scripts/soak --bin $(BUILD)/bin

bench: build
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@scripts/run-bench $(BUILD)

# The Debian package of the programs in build/ (built when missing): build-package/htrb_<version>_<arch>.deb.
# Not part of `make test`; CI builds it after the tests.
package: deps
	@dpkg-checkbuilddeps
	@rm -rf debian/.debhelper debian/debhelper-build-stamp debian/files debian/*.substvars
	@DEB_BUILD_OPTIONS=nocheck debian/rules binary HTRB_BUILD=$(BUILD) JOBS=$(JOBS)
	@ls build-package/*.deb

# Fuzzes the telegram codec (frame extraction, field decoding) for FUZZ_SECONDS with clang's libFuzzer.
FUZZ_SECONDS ?= 20
fuzz: deps
	@CXX=clang++ cmake -S protocol/fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_protocol
	@mkdir -p build-fuzz/corpus
	@build-fuzz/fuzz_protocol -max_total_time=$(FUZZ_SECONDS) -print_final_stats=0 \
		build-fuzz/corpus protocol/fuzz/corpus

SOURCES = find qzlib data protocol burnline burndesk burnview burnboard sim tools bench -name '*.cpp' -o -name '*.h'
format:
	@$(SOURCES) | xargs -r clang-format -i

# CI: fails on any file that clang-format would change.
format-check:
	@$(SOURCES) | xargs -r clang-format --dry-run -Werror

clean:
	rm -rf $(BUILD)
