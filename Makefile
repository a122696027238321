# The two commands a newcomer needs: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS       ?= $(shell nproc)
# Tests run side by side, four per core: most of a test's time is spent in the port's
# fixed pauses (100 ms to open, 600 ms to close) and waiting for the pty, not on a core.
TEST_JOBS  ?= $(shell echo $$(( $(JOBS) * 4 )))
CMAKE_ARGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Warnings are errors in every build that make test runs.
STRICT     := -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
# Sources compiled in batches: a fresh clone builds in about two thirds of the time.
# `make UNITY=-DCMAKE_UNITY_BUILD=OFF` where one changed file should recompile alone.
UNITY      ?= -DCMAKE_UNITY_BUILD=ON
# Ninja for a new build folder when it is installed; a folder keeps the generator it was made with.
generator   = $(if $(wildcard $(1)/CMakeCache.txt),,$(if $(shell command -v ninja),-G Ninja))
# What each sanitizer step runs: the test programs, the soak and the virtual device the tests start.
ASAN_TARGETS := wirlex_platform_tests wirlex_serial_tests wirlex_net_tests wirlex_transfer_tests wirlex_ui_tests wirlex_x11_tests soak wirlex_vdevice
TSAN_TARGETS := wirlex_platform_tests wirlex_serial_tests wirlex_net_tests wirlex_ui_tests wirlex_vdevice

# The benchmarks, one program per source file in bench/ (run by hand, figures in docs/performance.md).
BENCH_TARGETS := $(sort $(basename $(notdir $(wildcard bench/*.cpp))))
# What the program's own commands build: the program and the virtual device beside it.
RUN_TARGETS := wirlexon wirlex_vdevice

.PHONY: deps build run test test-normal test-asan test-tsan screenshot fuzz bench clean

# Each command installs what it needs first: scripts/install-deps.sh keeps one list per
# purpose, so that trying the program brings in no test tools, Wine or cross-compiler.
# `make deps` installs everything every command needs.
install = @bash scripts/install-deps.sh $(1)

# Configures the normal build folder and builds the targets named (all when none).
define build_in
	@cmake -S . -B $(BUILD) $(call generator,$(BUILD)) $(CMAKE_ARGS) $(UNITY) $(STRICT) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) $(if $(1),--target $(1))
endef

deps:
	$(call install,all)

# Everything: the program, its tools, the tests and the benchmarks.
build:
	$(call install,test)
	$(call build_in)

run:
	$(call install,run)
	$(call build_in,$(RUN_TARGETS))
	@bash scripts/run.sh $(BUILD)

screenshot:
	$(call install,screenshot)
	$(call build_in,$(RUN_TARGETS))
	@bash scripts/screenshot.sh $(BUILD)

bench:
	$(call install,bench)
	$(call build_in,$(BENCH_TARGETS))
	@echo "Built in $(BUILD)/bench: $(BENCH_TARGETS). docs/performance.md has the commands and their figures."

# The suite, then the whole suite again under AddressSanitizer and UBSan, then the
# platform, serial, remote-port and window tests under ThreadSanitizer. Each sanitizer has its own build folder.
test:
	@$(MAKE) --no-print-directory test-normal
	@$(MAKE) --no-print-directory test-asan
	@$(MAKE) --no-print-directory test-tsan

# The suite on the build that make run uses.
test-normal: build
	@cd $(BUILD) && ctest --output-on-failure -j$(TEST_JOBS)

# Memory errors, leaks and undefined behaviour anywhere in the program and its tests.
# Only what the suite runs is built; the benchmarks and the other tools are left out.
# Two tests race a real lrzsz in real time (our cancel against its input flush, our wait
# for its last answer against its own timeouts); slowed by the sanitizer beside the rest
# of the suite, lrzsz's timing decides them, not our code, so they run in the normal
# build only. Their engines run here all the same, in the other transfer tests.
ASAN_REAL_TIME_PEER_TESTS := ^Lrzsz\.(OurCancelStopsTheFarSideEveryTimeOnALineThatDeliversInPieces|AReceiverThatDropsItsLastAnswerLeavesASuccessSoon)$$
test-asan:
	$(call install,test)
	@cmake -S . -B $(ASAN_BUILD) $(call generator,$(ASAN_BUILD)) -DCMAKE_BUILD_TYPE=Debug -DWIRLEX_SANITIZE=address $(UNITY) $(STRICT) >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS) --target $(ASAN_TARGETS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS="detect_leaks=1 abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1" \
	  ctest --output-on-failure -j$(TEST_JOBS) -E '$(ASAN_REAL_TIME_PEER_TESTS)'

# The worker threads and the window that they report to, under ThreadSanitizer. Qt is
# not instrumented: tests/tsan.supp silences reports inside Qt's own libraries only.
# Only the platform, serial, remote-port and window tests are built; the others are left out by name. A test
# that starts the program again forks a threaded process and execs at once. The storm
# is left out here: Qt's pooled threads allocate and free inside GLib, which is not
# instrumented, and suppressing GLib would also hide the event-loop wake-ups through
# which ThreadSanitizer sees our reports reach the user-interface thread. For the same
# reason GLib's slice allocator is turned off (G_SLICE): it hands memory between Qt's
# painting threads under a lock ThreadSanitizer cannot see, and plain malloc lets it
# see the hand-over; a long window test under load was reported for it.
test-tsan:
	$(call install,test)
	@cmake -S . -B $(TSAN_BUILD) $(call generator,$(TSAN_BUILD)) -DCMAKE_BUILD_TYPE=Debug -DWIRLEX_SANITIZE=thread -DWIRLEX_NO_UI=OFF $(UNITY) $(STRICT) >/dev/null
	@cmake --build $(TSAN_BUILD) -j$(JOBS) --target $(TSAN_TARGETS)
	@cd $(TSAN_BUILD) && G_SLICE=always-malloc TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --output-on-failure -j$(TEST_JOBS) -E '_NOT_BUILT|^Soak\.|WindowStorm'

fuzz:
	$(call install,fuzz)
	@bash scripts/fuzz.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD)

# The Debian package of the program, build/packages/wirlex_<version>_<arch>.deb, its
# dependencies read from the program by dpkg-shlibdeps. `make test` builds it once more
# and checks it.
.PHONY: package
package:
	$(call install,package)
	$(call build_in,wirlexon wirlex_packaging_files)
	@cd $(BUILD) && cpack

# Windows: wirlex-<version>-windows-x86_64.zip, cross-built with mingw-w64 against Qt
# for Windows (scripts/windows-build.sh), and its tests under Wine (scripts/windows-test.sh).
.PHONY: windows test-windows
windows:
	$(call install,windows)
	@bash scripts/windows-build.sh

test-windows:
	$(call install,test-windows)
	@bash scripts/windows-test.sh

# The Windows build under Wine on a virtual display, beside the virtual device as COM99.
.PHONY: screenshot-windows
screenshot-windows: windows
	$(call install,screenshot test-windows)
	$(call build_in,$(RUN_TARGETS))
	@bash scripts/screenshot.sh --windows $(BUILD)
