# The two commands a newcomer needs: `make run` and `make test`.
BUILD      ?= build
TSAN_BUILD ?= build-tsan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps build run test test-tsan screenshot fuzz bench clean

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@bash scripts/run.sh $(BUILD)

screenshot: build
	@bash scripts/screenshot.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)
	@$(MAKE) --no-print-directory test-tsan

# The serial component under ThreadSanitizer: the worker threads are where the risk is.
test-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DWIRLEX_SANITIZE=thread -DWIRLEX_NO_UI=ON >/dev/null
	@cmake --build $(TSAN_BUILD) -j$(JOBS) --target wirlex_serial_tests wirlex_platform_tests wirlex_vdevice
	@cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --output-on-failure -j$(JOBS)

fuzz: deps
	@bash scripts/fuzz.sh

clean:
	rm -rf $(BUILD) $(TSAN_BUILD)
