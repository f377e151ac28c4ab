# Everything starts from a fresh Debian 12 machine: each target installs the Debian packages of
# its own part when they are missing (scripts/install-deps.sh), then configures and builds into
# build/. DEPS=no installs nothing: a missing package is then named by CMake or by the test that
# needs it. WERROR=OFF builds without turning warnings into errors; CMAKE_OPTIONS passes more
# options to CMake (say -DVESKO_TESTS=OFF -DVESKO_BENCH=OFF).
BUILD ?= build
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
DEPS ?= yes
WERROR ?= ON

# Installs the packages of the named parts, unless DEPS=no.
deps = $(if $(filter no,$(DEPS)),@true,@scripts/install-deps.sh $(1))

# What `make build` compiles: the core and tools, the Linux port, the tests and the benchmarks.
BUILD_PARTS = build port tests bench

.PHONY: all deps configure build test run install uninstall deb release bench bench-memory fuzz format format-check clean

all: build

deps:
	$(call deps,$(BUILD_PARTS) desktop scene package fuzz format)

configure:
	$(call deps,$(BUILD_PARTS))
	cmake -S . -B $(BUILD) -DVESKO_WERROR=$(WERROR) $(CMAKE_OPTIONS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	$(call deps,desktop scene package)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Starts the wallpaper from the bundle on the current display.
run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "vesko: no display to show the wallpaper on (neither DISPLAY nor WAYLAND_DISPLAY is set); run this from a desktop session" >&2; \
	  exit 1; \
	fi
	$(BUILD)/Vesko.app/Contents/Linux/vesko

PREFIX ?= /usr/local

# Installs the bundle, a `vesko` link, the desktop entry, the icons, the AppStream metainfo and
# the manual page under PREFIX, chosen now (the build need not be configured for it); uninstall
# removes what the last install put there, and the folders that leaves empty.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P packaging/uninstall.cmake

# A Debian package of the installed layout, in $(BUILD)/deb/.
deb: build
	$(call deps,package)
	packaging/make-deb.sh $(BUILD) $(BUILD)/deb

# A signed update from the current sources: the bundle built with the feed's address and the
# public key of KEY (a private key file from `vesko-release keygen`), its reproducible archive,
# and the feed FEED with a new item for it. The archive is to be published at DOWNLOAD_URL
# (by default the folder of FEED_URL). The release is configured and built in a folder of its
# own (RELEASE_BUILD), so that the development build keeps no feed or key of a release.
RELEASE_BUILD ?= build-release
FEED ?= $(RELEASE_BUILD)/release/appcast.xml
release:
	@if [ -z "$(KEY)" ] || [ -z "$(FEED_URL)" ]; then \
	  echo "usage: make release KEY=private-key.pem FEED_URL=https://example.org/vesko/appcast.xml [DOWNLOAD_URL=https://example.org/vesko/] [FEED=appcast.xml]" >&2; \
	  exit 2; \
	fi
	$(call deps,build port)
	cmake -S . -B $(RELEASE_BUILD) -DVESKO_WERROR=$(WERROR) -DVESKO_TESTS=OFF -DVESKO_BENCH=OFF $(CMAKE_OPTIONS)
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target vesko-release
	cmake -S . -B $(RELEASE_BUILD) -DVESKO_FEED_URL='$(FEED_URL)' \
	  -DVESKO_PUBLIC_ED_KEY="$$($(RELEASE_BUILD)/bin/vesko-release public-key --key '$(KEY)')"
	cmake --build $(RELEASE_BUILD) -j $(JOBS)
	@mkdir -p $(RELEASE_BUILD)/release
	@version=$$(python3 -c 'import plistlib, sys; print(plistlib.load(open(sys.argv[1], "rb"))["CFBundleShortVersionString"])' \
	    $(RELEASE_BUILD)/Vesko.app/Contents/Info.plist) && \
	  archive=Vesko-$$version.tar.gz && base='$(DOWNLOAD_URL)' && \
	  if [ -z "$$base" ]; then base=$$(dirname '$(FEED_URL)')/; fi && \
	  $(RELEASE_BUILD)/bin/vesko-release archive $(RELEASE_BUILD)/Vesko.app $(RELEASE_BUILD)/release/$$archive && \
	  $(RELEASE_BUILD)/bin/vesko-release appcast --key '$(KEY)' --archive $(RELEASE_BUILD)/release/$$archive \
	    --url "$$base$$archive" --version $$version '$(FEED)' && \
	  echo "release: $(RELEASE_BUILD)/release/$$archive, and its item in $(FEED)"

# The benchmarks run on the cores BENCH_CPUS names (a taskset list such as 2-5, for a run beside
# other work), on all of them by default. Their X displays and Wayland sockets are always ones
# that nobody else holds: Xvfb picks a free display, and every compositor's socket lies in a
# runtime folder of the run's own.
BENCH_CPUS ?=
bench_on = $(if $(BENCH_CPUS),taskset -c $(BENCH_CPUS))

bench: build
	$(call deps,bench)
	$(bench_on) $(BUILD)/bin/vesko_bench --benchmark_counters_tabular=true
	$(bench_on) $(BUILD)/bin/vesko_scheme_bench
	$(bench_on) $(BUILD)/bin/vesko_core_bench
	$(bench_on) /usr/bin/python3 bench/process_cost.py --bundle $(BUILD)/Vesko.app --artifacts $(BUILD)/bench-artifacts
	$(bench_on) xvfb-run -a -s "-screen 0 1920x1080x24" /usr/bin/python3 bench/scene_cost_webkitgtk.py scene 10
	$(bench_on) /usr/bin/python3 bench/wayland_cost.py --bundle $(BUILD)/Vesko.app --artifacts $(BUILD)/bench-artifacts

# The memory of a long run, at rate 60 and with the pause toggled every five seconds, on X11 and
# on sway, each for MINUTES (by default two hours): the tree's growth per hour after the first
# ten minutes. The four runs go side by side, each on a desktop of its own.
MINUTES ?= 120
bench-memory: build
	$(call deps,bench)
	runs=; for desktop in x11 sway; do for mode in "" --toggle; do \
	  $(bench_on) /usr/bin/python3 bench/memory_slope.py --bundle $(BUILD)/Vesko.app --minutes $(MINUTES) \
	    --desktop $$desktop $$mode --artifacts $(BUILD)/bench-artifacts \
	    > $(BUILD)/bench-memory-$$desktop$$mode.log 2>&1 & runs="$$runs $$!"; \
	done; done; status=0; for run in $$runs; do wait $$run || status=1; done; \
	awk '/^vesko process tree/ { shown = 1; print; next } shown && /^  / { print; next } \
	  { shown = 0 }' $(BUILD)/bench-memory-*.log; exit $$status

# The fuzz targets, built with clang under AddressSanitizer and UndefinedBehaviorSanitizer and run
# for FUZZ_SECONDS each, seeded with the streams in tests/fixtures.
fuzz:
	$(call deps,build port fuzz)
	@if [ ! -f $(FUZZ_BUILD)/CMakeCache.txt ]; then \
	  CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DVESKO_FUZZ=ON -DVESKO_TESTS=OFF -DVESKO_BENCH=OFF -DVESKO_WERROR=$(WERROR); \
	fi
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target \
	  lzfse_decode_fuzz \
	  lzfse_roundtrip_fuzz \
	  scheme_request_fuzz \
	  info_plist_fuzz \
	  defaults_fuzz \
	  entry_url_fuzz \
	  scenario_fuzz \
	  appcast_fuzz \
	  sway_tree_fuzz \
	  update_archive_fuzz \
	  scene_description_fuzz
	fuzz/run.sh $(FUZZ_BUILD)/bin $(FUZZ_SECONDS)

FORMAT_SOURCES = $(shell git ls-files '*.cpp' '*.h')

# Names the tool when it is missing, rather than leaving that to the shell.
need-clang-format = @command -v clang-format >/dev/null 2>&1 || { \
	echo "make: clang-format is not installed (Debian: clang-format)" >&2; exit 2; }

format:
	$(call deps,format)
	$(need-clang-format)
	clang-format -i $(FORMAT_SOURCES)

format-check:
	$(call deps,format)
	$(need-clang-format)
	clang-format --dry-run -Werror $(FORMAT_SOURCES)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(RELEASE_BUILD)
