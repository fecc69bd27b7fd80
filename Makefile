# Thin wrapper over CMake: `make run` and `make test` are the two commands a new machine needs.
BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
DEMO_DIR   ?= $(CURDIR)/demo
PREFIX     ?= /usr/local
# WERROR=ON turns compiler warnings into errors (CI builds so; the build has no warnings).
WERROR     ?= OFF

.PHONY: all packages build run test test-asan bench fuzz install uninstall clean

all: build

packages:
	@scripts/ensure-packages.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVEX_WERROR=$(WERROR)

build: packages $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-demo.sh $(BUILD) $(DEMO_DIR)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

test-asan: packages
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTALVEX_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 1200

bench: packages
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DTALVEX_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@scripts/run-bench.sh $(BENCH_BUILD)

fuzz:
	@scripts/ensure-packages.sh clang libclang-rt-14-dev
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVEX_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@scripts/run-fuzz.sh $(FUZZ_BUILD) $${FUZZ_SECONDS:-60}

# install: the four programs (stripped; the installer as talvex-install), their manual pages and
# the delivered help files under PREFIX, and a record of them in
# PREFIX/share/talvex/installed-files; uninstall removes what that record names.
install: build
	cmake --install $(BUILD) --strip --prefix $(PREFIX)
	@scripts/install-record.sh record $(BUILD)/install_manifest.txt "$(DESTDIR)$(PREFIX)"

uninstall:
	@scripts/install-record.sh remove "$(DESTDIR)$(PREFIX)"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
