# Quick start:  make demo   (install what is missing, build, compile the demo and show it)
#               make test   (install what is missing, build, run every test)
# make help lists every target and variable.
BUILD ?= build
PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# cmake drives make in turn; its "Entering directory" lines only add noise.
MAKEFLAGS += --no-print-directory

.PHONY: all help deps deps-test deps-fuzz deps-package configure configure-tests build demo test fuzz install uninstall package clean
# One step after the other, in the order named: cmake runs the jobs in parallel.
.NOTPARALLEL:

all: build

help:
	@echo "Targets:"
	@printf '  %-16s %s\n' \
	  "make" "build the programs in $(BUILD)/ (as make build)" \
	  "make demo" "build, compile examples/demo.zed into ZEKROxx.ROM, draw it and show it" \
	  "make test" "build the programs and the tests, and run every test" \
	  "make fuzz" "build the compiler's fuzz target with clang in $(BUILD)-fuzz/" \
	  "make install" "build and install under DESTDIR and PREFIX" \
	  "make uninstall" "remove what make install installed" \
	  "make package" "build the Debian package $(BUILD)/vikoran_*.deb" \
	  "make deps" "install the packages the build needs (as root; else print the command)" \
	  "make clean" "remove $(BUILD)/" \
	  "make help" "this list"
	@echo "Each first checks the Debian packages it needs and installs those missing as root"
	@echo "(tools/install-deps --list build|test|fuzz|package lists them)."
	@echo "Variables (make TARGET VARIABLE=value):"
	@printf '  %-20s %s\n' \
	  "BUILD=$(BUILD)" "the build folder" \
	  "PREFIX=$(PREFIX)" "where make install puts bin/ and share/" \
	  "DESTDIR=$(DESTDIR)" "a staging folder put before PREFIX, for packagers" \
	  "JOBS=$(JOBS)" "parallel build and test jobs" \
	  "CMAKE_FLAGS=$(CMAKE_FLAGS)" "CMake options when $(BUILD)/ is first configured, e.g. -DWERROR=ON"

# Each goal checks only the packages it needs (tools/install-deps --list GOAL).
deps:
	@sh tools/install-deps build
deps-test deps-fuzz deps-package:
	@sh tools/install-deps $(@:deps-%=%)

# A build folder copied or moved with the tree names the old folders in its
# cache, and cmake would refuse it (or build the old tree): its cache is
# cleared, so that it is configured anew here.  $(call clearStaleCache,FOLDER)
clearStaleCache = cache=$(1)/CMakeCache.txt; \
	if [ -f "$$cache" ]; then \
	  home=$$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$$cache"); \
	  cacheDir=$$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$$cache"); \
	  if ! [ "$$home" -ef . ] || ! [ "$$cacheDir" -ef "$(1)" ]; then \
	    echo "$(1)/ was configured for $$home: configuring it anew for $(CURDIR)"; \
	    rm -rf "$$cache" "$(1)/CMakeFiles"; \
	  fi; \
	fi

# make, make demo and make install build only the programs, and so need no
# test packages; make test adds the tests to the build folder.
configure:
	@$(call clearStaleCache,$(BUILD)); \
	[ -f "$$cache" ] || cmake -S . -B "$(BUILD)" -DCMAKE_INSTALL_PREFIX="$(PREFIX)" -DBUILD_TESTING=OFF $(CMAKE_FLAGS)

configure-tests:
	@$(call clearStaleCache,$(BUILD)); \
	if [ ! -f "$$cache" ]; then \
	  cmake -S . -B "$(BUILD)" -DCMAKE_INSTALL_PREFIX="$(PREFIX)" -DBUILD_TESTING=ON $(CMAKE_FLAGS); \
	elif ! grep -qx 'BUILD_TESTING:BOOL=ON' "$$cache"; then \
	  cmake -S . -B "$(BUILD)" -DBUILD_TESTING=ON; \
	fi

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	$(BUILD)/compiler/zedrapin examples/demo.zed ZEKROxx.ROM
	$(BUILD)/bild/vikoran-bild png ZEKROxx.ROM ZEKROxx.png
	$(BUILD)/bild/vikoran-bild gif ZEKROxx.ROM ZEKROxx.gif
	$(BUILD)/bild/vikoran-bild show ZEKROxx.ROM

test: deps-test configure-tests build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

fuzz: deps-fuzz
	@$(call clearStaleCache,$(BUILD)-fuzz)
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DFUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzzCompiler

install: build
	@sh tools/install-tracked "$(BUILD)" "$(DESTDIR)" "$(PREFIX)"

# Removes the files every make install from this build folder installed,
# then the folders it made where they are left empty.
uninstall:
	@sh tools/install-tracked --uninstall "$(BUILD)"

package: deps-package build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
