# Orvanta UK: build, run and test. `make run` and `make test` install what is
# missing first (apt packages, npm ci), so both work on a fresh Debian 12.

BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G "Unix Makefiles"

.PHONY: all deps web build build-test run test test-native test-web test-e2e bench install clean

all: build

deps:
	@scripts/deps.sh

web: deps
	cd web && npx tsc -b && npx vite build --logLevel warn

build: web
	cmake -S native -B $(BUILD)/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DMEROVALE_TEST_BUILD=OFF >/dev/null
	cmake --build $(BUILD)/release -j $(JOBS)
	mkdir -p $(BUILD)/bin && cp $(BUILD)/release/merovale-app $(BUILD)/bin/merovale-app

build-test: web
	cmake -S native -B $(BUILD)/test-tree $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEROVALE_TEST_BUILD=ON >/dev/null
	cmake --build $(BUILD)/test-tree -j $(JOBS)
	mkdir -p $(BUILD)/test/bin && cp $(BUILD)/test-tree/merovale-app $(BUILD)/test/bin/merovale-app

run: build
	$(BUILD)/bin/merovale-app

test: build-test
	scripts/test-all.sh

test-web: web
	cd web && npx vitest run

test-native: build-test
	scripts/with-test-env.sh ctest --test-dir $(BUILD)/test-tree --no-tests=error --output-on-failure -j $(JOBS)

test-e2e: build-test
	scripts/with-test-env.sh sh -c 'cd web && npx vitest run --config vitest.e2e.config.ts'

bench: build-test
	scripts/with-test-env.sh scripts/bench.sh

PREFIX ?= /usr/local
install: build
	install -Dm755 $(BUILD)/bin/merovale-app $(DESTDIR)$(PREFIX)/bin/merovale-app
	mkdir -p $(DESTDIR)$(PREFIX)/share/applications
	sed 's|@BINDIR@|$(PREFIX)/bin|' native/packaging/merovale-app.desktop > $(DESTDIR)$(PREFIX)/share/applications/uk.orvanta.Merovale.desktop
	chmod 644 $(DESTDIR)$(PREFIX)/share/applications/uk.orvanta.Merovale.desktop
	install -Dm644 native/icons/32x32.png $(DESTDIR)$(PREFIX)/share/icons/hicolor/32x32/apps/uk.orvanta.Merovale.png
	install -Dm644 native/icons/128x128.png $(DESTDIR)$(PREFIX)/share/icons/hicolor/128x128/apps/uk.orvanta.Merovale.png
	install -Dm644 native/icons/128x128@2x.png $(DESTDIR)$(PREFIX)/share/icons/hicolor/256x256/apps/uk.orvanta.Merovale.png

clean:
	rm -rf $(BUILD) web/dist
