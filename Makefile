# Quick start: `make run` (the program on a demo directory) and `make test` (every test).
.PHONY: run test build bench format demo deps clean package arm64 test-arm64 windows test-windows

DEMO := build/demo

build:
	cmake --preset release >/dev/null
	cmake --build --preset release

run: build demo
	cd $(DEMO) && ../duskmire-setup

# A ready LORD directory for trying the install and removal keys; made once, then kept.
demo:
	@if [ ! -d $(DEMO) ]; then mkdir -p $(DEMO) && cp demo/3RDPARTY.DAT demo/LOGNOW.TXT $(DEMO)/; fi

test:
	bash tools/install-deps
	cmake --preset test
	cmake --build --preset test
	ctest --preset test

# The Debian package of the release build: build/duskmire-setup_<version>_<arch>.deb.
package: build
	bash tools/install-deps package
	cd build/release && cpack -G DEB -D CPACK_OUTPUT_FILE_PREFIX=$(CURDIR)/build

# 64-bit ARM (Raspberry Pi OS 64-bit, Debian arm64), cross-built: build/arm64/duskmire-setup
# and build/duskmire-setup_<version>_arm64.deb.
arm64:
	bash tools/install-deps arm64
	cmake --preset arm64 >/dev/null
	cmake --build --preset arm64
	cd build/arm64/release && cpack -G DEB -D CPACK_OUTPUT_FILE_PREFIX=$(CURDIR)/build

# The in-process tests and the arm64 package, run under qemu-user.
test-arm64:
	bash tools/install-deps arm64
	cmake --preset arm64-test
	cmake --build --preset arm64-test
	ctest --preset arm64-test

# The Windows program, cross-built with mingw-w64: build/windows/duskmire-setup.exe.
windows:
	bash tools/install-deps windows
	cmake --preset windows >/dev/null
	cmake --build --preset windows --target duskmire-setup

# The Windows build's tests under wine, with a wine of their own; the tmux test compares the
# .exe with the POSIX program, so that is built too.
test-windows: build
	bash tools/install-deps windows
	cmake --preset windows
	cmake --build --preset windows
	bash tests/support/win32/with-wine ctest --preset windows

bench:
	bash tools/install-deps bench
	cmake --preset bench
	cmake --build --preset bench
	bash bench/run-all

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

clean:
	rm -rf build
