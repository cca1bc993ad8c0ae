# The two everyday commands: `make run` and `make test`. Both install what is missing first.
BUILD ?= build/release
ASAN_BUILD ?= build/asan
FUZZ_BUILD ?= build/fuzz
FUZZ_SECONDS ?= 20
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: deps configure build run run-qv32 test test-asan fuzz bench screenshots screenshots-qv32 clean format format-check install uninstall

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/Tessaron21

run-qv32: build
	$(BUILD)/bin/QV32

test: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 600

# The same tests once more under the address and undefined-behaviour sanitizers.
test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure --timeout 900

# Every fuzz target, built with clang and the address and undefined-behaviour sanitizers (assertions on),
# run for FUZZ_SECONDS each over its seed inputs, JOBS at a time. FUZZERS="fuzz_a fuzz_b" runs only those.
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
		-DCMAKE_CXX_COMPILER=clang++ "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g" \
		"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" -DBUILD_FUZZ=ON -DSANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS) $(FUZZERS)

bench: deps
	@cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=ON >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@echo "Benchmarks are in build/bench/bin/bench_*"

# Pictures of the windows, drawn offscreen, for looking at by eye.
screenshots: screenshots-qv32

screenshots-qv32: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/bin/qv32_screenshots build/screenshots

clean:
	rm -rf build

# Every C++ file in git, held to .clang-format (CI runs the check); `make format` applies it.
CXX_FILES = git ls-files -z '*.h' '*.hpp' '*.c' '*.cc' '*.cpp'

format-check: deps
	@$(CXX_FILES) | xargs -0 clang-format --dry-run --Werror

format: deps
	@$(CXX_FILES) | xargs -0 clang-format -i

# Both programs with their companion files, the file-manager extension with its host and action files, and
# the registration entries, under $(PREFIX) (staged below $(DESTDIR) when given). Uninstall removes them.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	DESTDIR="$(DESTDIR)" cmake -DPREFIX="$(PREFIX)" -P cmake/Uninstall.cmake

# The link-test program's windows: main window, control screen during a run, each options tab.
.PHONY: screenshots-tessaron21
screenshots: screenshots-tessaron21

screenshots-tessaron21: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/bin/tessaron21_screenshots build/screenshots

# Report pages as headless Chromium shows them (a summary, a detail page and each analysis report), and
# the analysis report dialog.
.PHONY: screenshots-reports
screenshots: screenshots-reports

screenshots-reports: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/tools/report_screenshots build/screenshots
