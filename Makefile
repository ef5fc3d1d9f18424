# Quick start:  make demo   (install what is missing, build, compile the demo and show it)
#               make test   (install what is missing, build, run every test)
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# cmake drives make in turn; its "Entering directory" lines only add noise.
MAKEFLAGS += --no-print-directory

.PHONY: all deps build demo test install package clean

all: build

deps:
	@sh tools/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	$(BUILD)/compiler/zedrapin examples/demo.zed ZEKROxx.ROM
	$(BUILD)/bild/vikoran-bild png ZEKROxx.ROM ZEKROxx.png
	$(BUILD)/bild/vikoran-bild gif ZEKROxx.ROM ZEKROxx.gif
	$(BUILD)/bild/vikoran-bild show ZEKROxx.ROM

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
