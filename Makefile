# Quick start: `make run` (the program on a demo directory) and `make test` (every test).
.PHONY: run test build bench format demo deps clean windows test-windows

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
