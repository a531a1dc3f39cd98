# Entry points: `make demo` (the sunspot and the lung-disease demos), `make test` (everything),
# `make bench`. Each installs on a fresh Debian 12 machine what it needs.
BUILD     ?= build
SANBUILD  ?= build-san
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
RLIB      := $(BUILD)/Rlib
DEB_BUILD := g++ make cmake binutils libgtest-dev valgrind r-base-dev r-cran-testthat
DEB_BENCH := libbenchmark-dev libfftw3-dev python3-scipy python3-numpy
DEB_FUZZ  := clang libclang-rt-14-dev
BENCHBUILD ?= build-bench
FUZZBUILD ?= build-fuzz
FUZZ_TIME ?= 60
FUZZ_TARGETS := fuzz_four1 fuzz_cwt fuzz_invcwt fuzz_invmorlet fuzz_cwtmorlet fuzz_arrays

SAN_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer

RPKG      := $(BUILD)/talvo_$(shell sed -n 's/^Version: *//p' DESCRIPTION).tar.gz
DEMO_OUT  := $(CURDIR)/out

.PHONY: all deps lib test test-cpp test-san test-r check-r install-r demo bench \
        fuzz fuzz-build valgrind clean

all: lib

deps:
	@sh scripts/install-deps.sh $(DEB_BUILD)

lib: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The R package: a source tarball (so no stale objects from the tree), and
# an installation of it in a library inside the build folder.
$(RPKG): lib
	cd $(BUILD) && R CMD build --no-build-vignettes $(CURDIR) >r-build.log 2>&1 \
	  || { cat r-build.log; exit 1; }

install-r: $(RPKG)
	mkdir -p $(RLIB)
	R CMD INSTALL --no-multiarch --library=$(RLIB) $(RPKG) >$(BUILD)/r-install.log 2>&1 \
	  || { cat $(BUILD)/r-install.log; exit 1; }

# R CMD check of the tarball: any ERROR or WARNING fails.
check-r: $(RPKG)
	cd $(BUILD) && R CMD check --no-manual $(notdir $(RPKG)) >r-check.log 2>&1 \
	  || { cat r-check.log; exit 1; }
	@if grep -qE '^\* .*\.\.\. (WARNING|ERROR)' $(BUILD)/r-check.log; then \
	  cat $(BUILD)/r-check.log; exit 1; fi
	@grep '^Status' $(BUILD)/r-check.log | sed 's/^/R CMD check: /'

test-r: install-r
	TALVO_SO=$(CURDIR)/$(BUILD)/libtalvo.so R_LIBS=$(RLIB) Rscript -e \
	  'library(testthat); library(talvo); test_dir("tests/testthat", reporter = "summary", stop_on_failure = TRUE)'

demo: install-r
	@mkdir -p $(DEMO_OUT)
	@TALVO_DEMO_OUT=$(DEMO_OUT) R_LIBS=$(RLIB) Rscript demo/sunspots.R
	@TALVO_DEMO_OUT=$(DEMO_OUT) R_LIBS=$(RLIB) Rscript demo/deaths.R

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

# The libFuzzer targets, built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer; each runs FUZZ_TIME seconds (make fuzz
# FUZZ_TIME=600 for a longer run).
fuzz-build:
	@sh scripts/install-deps.sh $(DEB_BUILD) $(DEB_FUZZ)
	cmake -S . -B $(FUZZBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DTALVO_TESTS=OFF -DTALVO_FUZZ=ON \
	  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
	cmake --build $(FUZZBUILD) -j $(JOBS) --target fuzz_all

fuzz: fuzz-build
	@sh scripts/fuzz.sh $(FUZZBUILD) $(FUZZ_TIME) $(FUZZ_TARGETS)

# The C++ tests and the R tests under valgrind's memcheck, the child R
# process of the bad-input table included: any error or definite leak
# fails (scripts/valgrind.supp: the font libraries' caches).
VALGRIND := valgrind -q --error-exitcode=1 --leak-check=full \
  --show-leak-kinds=definite --errors-for-leak-kinds=definite \
  --suppressions=$(CURDIR)/scripts/valgrind.supp
valgrind: install-r
	$(VALGRIND) $(BUILD)/tests/cpp/talvo_tests
	TALVO_SO=$(CURDIR)/$(BUILD)/libtalvo.so R_LIBS=$(RLIB) \
	  TALVO_CHILD_VALGRIND="$(VALGRIND)" R -d "$(VALGRIND)" \
	  --vanilla --slave -e 'library(testthat); library(talvo); test_dir("tests/testthat", reporter = "summary", stop_on_failure = TRUE)'
	@echo "valgrind: no errors, no definite leaks"

# The plain C++ run comes last so that its summary closes the output.
test: check-r test-r test-san
	@$(MAKE) --no-print-directory fuzz FUZZ_TIME=10
	@$(MAKE) --no-print-directory test-cpp

# Google Benchmark for the FFT and the entries, then the side-by-side
# comparison with FFTW, scipy, base R and the straightforward algorithm,
# first one call per process, then (up to 65536 points) the steady cost of
# later calls (bench/compare --help for its options, e.g.
# BENCH_ARGS="--runs 7"), and the coherence's Monte-Carlo significance:
# 1000 surrogate pairs of 1000 points on 85 scales.
bench:
	@sh scripts/install-deps.sh $(DEB_BUILD) $(DEB_BENCH)
	cmake -S . -B $(BENCHBUILD) -DCMAKE_BUILD_TYPE=Release -DTALVO_BENCH=ON -DTALVO_TESTS=OFF >/dev/null
	cmake --build $(BENCHBUILD) -j $(JOBS)
	$(BENCHBUILD)/bench/bench_talvo --benchmark_min_time=0.2
	bench/compare --build $(BENCHBUILD) $(BENCH_ARGS)
	bench/compare --build $(BENCHBUILD) --calls 4 --sizes 1000,4096,65536 \
	  --only talvo,fftw,scipy,scipy-sum $(BENCH_ARGS)
	$(BENCHBUILD)/bench/run_coherence 1000 1000 7 12

clean:
	rm -rf $(BUILD) $(SANBUILD) $(BENCHBUILD) $(FUZZBUILD) $(DEMO_OUT)
	find src -name '*.o' -delete; rm -f src/*.so
