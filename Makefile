# Entry points: `make test` (everything, from a fresh Debian 12 machine),
# `make demo`, `make bench`.
BUILD     ?= build
SANBUILD  ?= build-san
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
RLIB      := $(BUILD)/Rlib
DEB_BUILD := g++ make cmake binutils libgtest-dev r-base-dev r-cran-testthat

SAN_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer

.PHONY: all deps lib test test-cpp test-san test-r install-r clean

all: lib

deps:
	@sh scripts/install-deps.sh $(DEB_BUILD)

lib: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The R package, installed into a library inside the build folder.
install-r: lib
	mkdir -p $(RLIB)
	R CMD INSTALL --no-multiarch --library=$(RLIB) . >$(BUILD)/r-install.log 2>&1 \
	  || { cat $(BUILD)/r-install.log; exit 1; }

test-r: install-r
	TALVO_SO=$(CURDIR)/$(BUILD)/libtalvo.so R_LIBS=$(RLIB) Rscript -e \
	  'library(testthat); library(talvo); test_dir("tests/testthat", reporter = "summary", stop_on_failure = TRUE)'

# The C++ tests again under AddressSanitizer and UndefinedBehaviorSanitizer;
# any report ends the test with a failure.
test-san: deps
	cmake -S . -B $(SANBUILD) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS="$(SAN_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SAN_FLAGS)" \
	  -DCMAKE_SHARED_LINKER_FLAGS="$(SAN_FLAGS)" >/dev/null
	cmake --build $(SANBUILD) -j $(JOBS)
	ctest --test-dir $(SANBUILD) -j $(JOBS) --output-on-failure -E '^exports$$'

test-cpp: lib
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

# The plain C++ run comes last so that its summary closes the output.
test: test-r test-san
	@$(MAKE) --no-print-directory test-cpp

clean:
	rm -rf $(BUILD) $(SANBUILD)
	find src -name '*.o' -delete; rm -f src/*.so
