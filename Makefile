# Kelvane: every target does its own set-up on a fresh Debian 12 machine (as root).
SHELL := /bin/bash
.DEFAULT_GOAL := run
export PORT ?= 8790
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
NPM_STAMP := node_modules/.kelvane-lock.sha
# Compile commands carry absolute paths; rewriting them relative to the checkout lets
# ccache reuse objects across clones (CI builds a fresh clone in another folder).
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: deps build build-native build-web run test test-native test-web test-api test-e2e bench lint format clean

deps:
	@bash scripts/deps.sh

# Configure once; later runs only rebuild what changed.
$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) --target web-prereqs -j $(JOBS)
	@$(MAKE) --no-print-directory web/dist/index.html
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The client is rebuilt only when a file under web/ (or the lock file) is newer than the
# last build, so a second `make run` does not re-pack and relink the desktop host.
WEB_INPUTS = $(shell find web -path web/dist -prune -o -type f -print) package-lock.json
web/dist/index.html: $(WEB_INPUTS)
	npm run --silent build:web
	@touch $@

run: build
	@bash scripts/run.sh

test: build
	@bash scripts/test.sh

bench: build
	@bash scripts/bench.sh

lint: deps $(BUILD_DIR)/build.ninja
	@bash scripts/lint.sh

format: deps
	git ls-files '*.cpp' '*.hpp' '*.h' '*.cc' | xargs clang-format -i
	npx prettier --write web e2e

clean:
	rm -rf $(BUILD_DIR) web/dist
