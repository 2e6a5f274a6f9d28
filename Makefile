# Quick start: `make run` (the program on a demo directory) and `make test` (every test).
#
# Each build is defined once, in cmake/builds/NAME.cmake, and made in build/NAME; the
# presets in CMakePresets.json name the same definitions for editors. Ninja is used where
# it is installed, make's own generator elsewhere (an existing build keeps the one it has).
.PHONY: run build demo test package arm64 test-arm64 armhf test-armhf windows windows-zip \
	test-windows dist test-dist debian11-roots bench format check clean

DEMO := build/demo
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR := $(if $(shell command -v ninja 2>/dev/null),Ninja,Unix Makefiles)
# The release, as project() states it.
VERSION := $(shell sed -n '/^project/s/.*VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
ROOTS ?= /var/cache/duskmire-roots
# Tests run side by side: most of their time is spent waiting for a terminal or a program.
TEST_JOBS ?= 8

# $(call configure,NAME): build/NAME configured from its definition.
configure = cmake -S . -B build/$(1) -DDUSK_BUILD=$(1) \
	$(if $(wildcard build/$(1)/CMakeCache.txt),,-G "$(GENERATOR)") >/dev/null
# $(call compile,NAME[,TARGET])
compile = cmake --build build/$(1) -j $(JOBS) $(if $(2),--target $(2))
# $(call run_tests,NAME[,WRAPPER]): the build's tests, every one to its end.
run_tests = cd build/$(1) && $(2) ctest -j $(TEST_JOBS) --timeout 600 --output-on-failure
# $(call deb,NAME): its Debian package, build/duskmire-setup_<version>_<arch>.deb.
deb = cd build/$(1) && cpack -G DEB -D CPACK_OUTPUT_FILE_PREFIX=$(CURDIR)/build

# The optimised program, build/duskmire-setup.
build:
	bash tools/install-deps build
	$(call configure,release)
	$(call compile,release)

run: build demo
	cd $(DEMO) && ../duskmire-setup

# A ready LORD directory for trying the install and removal keys; made once, then kept.
demo:
	@if [ ! -d $(DEMO) ]; then mkdir -p $(DEMO) && cp demo/3RDPARTY.DAT demo/LOGNOW.TXT $(DEMO)/; fi

# Every test under the sanitizers. The package's tests in a Debian 11 root need the roots of
# `make debian11-roots`; without them they are skipped and say so.
test:
	bash tools/install-deps test
	$(call configure,test)
	$(call compile,test)
	$(call run_tests,test)

# The Debian package of the release build: build/duskmire-setup_<version>_<arch>.deb.
package: build
	bash tools/install-deps package
	$(call deb,release)

# 64-bit ARM (Raspberry Pi OS 64-bit, Debian arm64), cross-built: build/arm64/duskmire-setup
# and build/duskmire-setup_<version>_arm64.deb.
arm64:
	bash tools/install-deps arm64 package
	$(call configure,arm64)
	$(call compile,arm64)
	$(call deb,arm64)

# 32-bit ARM (Raspberry Pi OS 32-bit on a Pi 2 or later, Debian armhf), cross-built:
# build/armhf/duskmire-setup and build/duskmire-setup_<version>_armhf.deb.
armhf:
	bash tools/install-deps armhf package
	$(call configure,armhf)
	$(call compile,armhf)
	$(call deb,armhf)

# The in-process tests and the package of a cross build, run under qemu-user.
test-arm64:
	bash tools/install-deps arm64-test
	$(call configure,arm64-test)
	$(call compile,arm64-test)
	$(call run_tests,arm64-test)

test-armhf:
	bash tools/install-deps armhf-test
	$(call configure,armhf-test)
	$(call compile,armhf-test)
	$(call run_tests,armhf-test)

# The Windows program, cross-built with mingw-w64: build/windows/duskmire-setup.exe.
windows:
	bash tools/install-deps windows
	$(call configure,windows)
	$(call compile,windows,duskmire-setup)

# build/dist/duskmire-setup-<version>-windows-x86_64.zip, with SHA256SUMS beside it.
windows-zip:
	bash tools/install-deps windows
	$(call configure,windows)
	$(call compile,windows,dist)

# The Windows build's tests under wine, with a wine of their own; the tmux test compares the
# .exe with the POSIX program, so that is built too.
test-windows: build
	bash tools/install-deps windows-test
	$(call configure,windows-test)
	$(call compile,windows-test)
	$(call run_tests,windows-test,bash ../../tests/support/win32/with-wine)

# The downloads for any Linux: build/dist/duskmire-setup-<version>-linux-<arch>.tar.gz for
# x86_64, aarch64 and armhf (one static program each), with SHA256SUMS beside them.
dist:
	bash tools/install-deps build arm64 armhf
	$(foreach b,release arm64 armhf,$(call configure,$(b)) && $(call compile,$(b),dist) &&) true

# The downloads checked: their files and sums, the Linux programs on Debian 11, the .exe.
test-dist: dist windows-zip debian11-roots
	bash tests/package/check-dist build/dist $(VERSION) . $(ROOTS)

# The Debian 11 roots the package's tests install into, made once on this machine.
debian11-roots:
	DUSK_ROOTS=$(ROOTS) bash tools/debian11-roots

bench:
	bash tools/install-deps bench
	$(call configure,bench)
	$(call compile,bench)
	bash bench/run-all

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

# The layout check CI runs: fails on any file `make format` would change.
check:
	bash tools/install-deps check
	clang-format --dry-run --Werror $$(git ls-files '*.cc' '*.h')

clean:
	rm -rf build
