# Quick start: `make run` (the program on a demo directory) and `make test` (every test).
.PHONY: run test build bench format demo deps clean package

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

bench:
	bash tools/install-deps bench
	cmake --preset bench
	cmake --build --preset bench
	bash bench/run-all

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

clean:
	rm -rf build
