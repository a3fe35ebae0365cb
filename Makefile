# SPDX-License-Identifier: MIT
# The two commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60

WIN_DIR ?= build-win
WIN_TEST_DIR ?= build-win-tests
# Wine's own folder for the Windows tests, made on first use.
WINE_PREFIX ?= $(abspath $(WIN_TEST_DIR))/wineprefix

.PHONY: all deps configure build run package test test-sanitize bench check-search fuzz windows test-windows windows-installer windows-package windows-editor-screenshots clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# What the two programs need to run (the editor's help file beside it), and
# nothing else: no tests, no benchmarks.
PROGRAM_TARGETS = quorvel quorvel-cli quorvel_help

# Starts the editor; without a display it says so and points to quorvel-cli.
run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target $(PROGRAM_TARGETS)
	@$(BUILD_DIR)/quorvel

# The Debian packages quorvel-cli and quorvel, into $(BUILD_DIR)/.
package: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target $(PROGRAM_TARGETS) quorvel_docs
	@cpack --config $(BUILD_DIR)/CPackConfig.cmake -B $(abspath $(BUILD_DIR))
	@ls -1 $(BUILD_DIR)/*.deb

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-sanitize: deps
	@cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON \
	  -DQUORVEL_BUILD_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)

# Every C++ file git tracks, held to .clang-format (format: make them so).
.PHONY: format-check format
format-check: deps
	@git ls-files -z '*.cpp' '*.hpp' '*.h' | xargs -0 clang-format --dry-run -Werror
	@echo "format-check: $$(git ls-files '*.cpp' '*.hpp' '*.h' | wc -l) files as .clang-format has them"
format: deps
	@git ls-files -z '*.cpp' '*.hpp' '*.h' | xargs -0 clang-format -i

# The benchmarks (medians of 9 repetitions), then the whole-process timings,
# each printed with its target.
bench: build
	@$(BUILD_DIR)/bench/quorvel_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
	@echo
	@$(BUILD_DIR)/bench/quorvel_plot_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
	@echo
	@$(if $(wildcard $(WIN_DIR)/quorvel.exe),scripts/wine-prefix $(WINE_PREFIX) && WINEPREFIX=$(WINE_PREFIX) )$(BUILD_DIR)/bench/quorvel_process_bench $(BUILD_DIR) examples $(wildcard $(WIN_DIR)/quorvel.exe)

# Every quotient the AVX2/FMA search loop forms against the division, and the
# phase filter against that loop, for every target they serve.
check-search: build
	@$(BUILD_DIR)/bench/quorvel_search_check

# A safe save of one image in an empty folder and in one of 100,000 files
# (medians of 15 repetitions, the two interleaved at random, so that a busy
# moment of the machine falls on both) and their ratio, in scratch folders under
# SAVE_BENCH_DIR (default $TMPDIR, else /tmp; /dev/shm for tmpfs).
.PHONY: bench-save
bench-save: build
	@$(BUILD_DIR)/bench/quorvel_save_bench $(if $(SAVE_BENCH_DIR),--dir=$(SAVE_BENCH_DIR)) \
	  --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true

# quorvel-cli build killed 1,000 times each by SIGTERM, SIGINT and SIGKILL at
# random moments: the output always old or new, nothing beside it after
# SIGTERM or SIGINT, nothing after the next build following SIGKILL. About
# 15 s; KILL_RUNS=N runs N per signal.
KILL_RUNS ?= 1000
.PHONY: check-kills
check-kills: build
	@$(BUILD_DIR)/bench/quorvel_kill_check $(BUILD_DIR)/quorvel-cli examples --runs=$(KILL_RUNS)

# Each libFuzzer target for FUZZ_SECONDS (clang with address and undefined sanitizers).
fuzz: deps
	@cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUORVEL_FUZZ=ON -DQUORVEL_BUILD_GUI=OFF -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_config fuzz_image fuzz_plan fuzz_text fuzz_build
	@scripts/run-fuzzers $(FUZZ_DIR) $(FUZZ_SECONDS)

# quorvel-cli.exe and the editor quorvel.exe (the native Win32 backend) for
# 64-bit Windows (mingw-w64), both needing only system DLLs, with the help
# file beside them. The build type of the Linux build (-O2; -O3 brings GCC 12's false
# -Wrestrict warnings); its debug information stripped. Debian's hardening
# flags are ELF linker flags, so they stay off. strip stamps each program
# with the time of the last commit (SOURCE_DATE_EPOCH), not with its own: the
# same sources give the same programs, zip and installer.
windows:
	@scripts/install-deps windows
	@cmake -S . -B $(WIN_DIR) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUORVEL_BUILD_GUI=OFF -DQUORVEL_BUILD_WIN32_EDITOR=ON -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF -DQUORVEL_FUZZ=OFF \
	  -DQUORVEL_HARDENING=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(WIN_DIR) -j $(JOBS) --target quorvel-cli quorvel quorvel_help
	@SOURCE_DATE_EPOCH=$$(git log -1 --format=%ct 2>/dev/null || echo 0) \
	  x86_64-w64-mingw32-strip $(WIN_DIR)/quorvel-cli.exe $(WIN_DIR)/quorvel.exe
	@ls -l $(WIN_DIR)/quorvel-cli.exe $(WIN_DIR)/quorvel.exe

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR) $(WIN_DIR) $(WIN_TEST_DIR)

# The unit, flow, CLI and Win32 backend tests cross-built for Windows and run
# by ctest through Wine on a virtual display, quorvel-cli.exe's outputs
# compared byte for byte with the Linux build's, and three sessions played
# in quorvel.exe, each on a display and in a fresh prefix of its own.
test-windows: windows configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target quorvel-cli
	@scripts/wine-prefix $(WINE_PREFIX)
	@cmake -S . -B $(WIN_TEST_DIR) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUORVEL_BUILD_GUI=OFF -DQUORVEL_BUILD_WIN32_EDITOR=ON -DQUORVEL_BUILD_TESTS=ON -DQUORVEL_BUILD_BENCH=OFF -DQUORVEL_FUZZ=OFF \
	  -DQUORVEL_HARDENING=OFF \
	  -DQUORVEL_LINUX_CLI=$(abspath $(BUILD_DIR))/quorvel-cli -DQUORVEL_WINDOWS_CLI=$(abspath $(WIN_DIR))/quorvel-cli.exe \
	  -DQUORVEL_WINDOWS_EDITOR=$(abspath $(WIN_DIR))/quorvel.exe $(CMAKE_FLAGS) >/dev/null
	@WINEPREFIX=$(WINE_PREFIX) WINEDEBUG=-all cmake --build $(WIN_TEST_DIR) -j $(JOBS)
	@WINEPREFIX=$(WINE_PREFIX) wineserver -k 2>/dev/null || true
	@WINEPREFIX=$(WINE_PREFIX) WINEDEBUG=-all scripts/wine-display sh -c \
	  'scripts/wine-prefix "$$WINEPREFIX" && ctest --test-dir $(WIN_TEST_DIR) --output-on-failure -j $(JOBS); \
	   status=$$?; wineserver -k 2>/dev/null; exit $$status'

# quorvel-cli.exe build killed by TerminateProcess at random moments, under
# Wine in the prefix and on a display of make test-windows: the output always
# old or new, nothing beside it once the next normal build has run.
# KILL_RUNS_WINDOWS kills, each followed by a normal build (about 140 ms a
# run: 1,000 in some 2.5 minutes). A program of its own, built here: it needs
# nothing of the project's.
KILL_RUNS_WINDOWS ?= 1000
.PHONY: check-kills-windows
check-kills-windows: windows
	@mkdir -p $(WIN_TEST_DIR)
	@x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -municode -static \
	  -o $(WIN_TEST_DIR)/kill_check.exe bench/kill_check.cpp bench/kill_check_win32.cpp -lwinmm
	@WINEPREFIX=$(WINE_PREFIX) wineserver -k 2>/dev/null || true
	@WINEPREFIX=$(WINE_PREFIX) WINEDEBUG=-all scripts/wine-display sh -c \
	  'scripts/wine-prefix "$$WINEPREFIX" && wine $(WIN_TEST_DIR)/kill_check.exe $(abspath $(WIN_DIR))/quorvel-cli.exe \
	   $(abspath examples) --runs=$(KILL_RUNS_WINDOWS); status=$$?; wineserver -k 2>/dev/null; exit $$status'

# The Windows installer, $(WIN_DIR)/quorvel-<version>-win64-setup.exe: CPack's
# NSIS generator over the Windows install rules (cmake/WindowsInstaller.cmake).
windows-installer: windows
	@cpack --config $(WIN_DIR)/CPackConfig.cmake -B $(abspath $(WIN_DIR)) >/dev/null
	@ls -l $(WIN_DIR)/quorvel-*-win64-setup.exe

# The portable zip for Windows, $(WIN_DIR)/quorvel-<version>-win64.zip, then
# checked: unpacked, its quorvel-cli.exe run under Wine on its examples and
# its quorvel.exe started and closed on a virtual display (the prefix's
# services started again there, as for test-windows). Then the installer,
# checked in a Wine prefix of its own (scripts/check-windows-installer).
windows-package: windows-installer
	@scripts/windows-package $(WIN_DIR)
	@WINEPREFIX=$(WINE_PREFIX) wineserver -k 2>/dev/null || true
	@WINEPREFIX=$(WINE_PREFIX) WINEDEBUG=-all scripts/wine-display sh -c \
	  'scripts/wine-prefix "$$WINEPREFIX" && scripts/check-windows-package $(WIN_DIR)/quorvel-*-win64.zip; \
	   status=$$?; wineserver -k 2>/dev/null; exit $$status'
	@scripts/check-windows-installer $(WIN_DIR)

# quorvel.exe's windows (main window, File menu, dialog, help) under Wine on
# a virtual display, as PNGs in $(WIN_DIR) (the README's Windows pictures are
# copies of them).
windows-editor-screenshots: windows
	@scripts/win32-editor-screenshots $(WIN_DIR)
