# Entry points: `make demo` (the sunspot and the lung-disease demos), `make test` (everything),
# `make bench`. Each installs on a fresh Debian 12 machine what it needs.
BUILD     ?= build
SANBUILD  ?= build-san
SCALARBUILD ?= build-scalar
TSANBUILD ?= build-tsan
CLANGBUILD ?= build-clang
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
RLIB      := $(BUILD)/Rlib
DEB_BUILD := g++ make cmake binutils libgtest-dev valgrind r-base-dev r-cran-testthat \
             r-cran-xts r-cran-zoo
# The vignette's: R CMD build renders it, and R CMD check wants qpdf
# wherever a package has documents in inst/doc.
DEB_DOCS  := r-cran-knitr r-cran-rmarkdown pandoc qpdf
# The suggested packages the tests use: futures and progress, ggplot2's
# pictures and their snapshots. Each test that needs one skips without it.
DEB_SUGGESTS := r-cran-future r-cran-future.apply r-cran-progressr \
             r-cran-ggplot2 r-cran-vdiffr
# The website (make site) and its test in a headless browser.
DEB_SITE  := r-cran-pkgdown chromium
DEB_CLANG := clang
# R CMD check reads configure and cleanup with checkbashisms.
DEB_CHECK := devscripts
DEB_BENCH := libbenchmark-dev libfftw3-dev python3-scipy python3-numpy
DEB_FUZZ  := clang libclang-rt-14-dev
DEB_TSAN  := libtsan2
BENCHBUILD ?= build-bench
# The core every timed process of `make bench` is pinned to.
BENCH_CPU ?= 3
FUZZBUILD ?= build-fuzz
FUZZ_TIME ?= 60

SAN_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
TSAN_FLAGS := -fsanitize=thread -fno-omit-frame-pointer
# CMake's options for a build whose code and links all carry the flags $(1).
sanitized = -DCMAKE_CXX_FLAGS="$(1)" -DCMAKE_EXE_LINKER_FLAGS="$(1)" \
  -DCMAKE_SHARED_LINKER_FLAGS="$(1)" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON

RPKG      := $(BUILD)/talvo_$(shell sed -n 's/^Version: *//p' DESCRIPTION).tar.gz
DEMO_OUT  := $(CURDIR)/out

.PHONY: all deps lib test test-cpp test-san test-tsan test-scalar test-install \
        test-readme test-r test-r-san test-clang check-r install-r demo figures bench fuzz \
        site test-site check-r-bare \
        fuzz-build valgrind clean

all: lib

deps:
	@sh scripts/install-deps.sh $(DEB_BUILD)

# The Release builds, g++ or clang++, library or R package, treat a warning
# of -Wall -Wextra as an error.
lib: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The R package's compiler flags, R's own and the warnings (a private
# Makevars in R_MAKEVARS_USER): one file for g++, one for clang++, and one
# for R CMD check, which reports -Werror as a non-portable flag and any
# warning of the compiler as a WARNING of its own.
$(BUILD)/Makevars-gcc: Makefile
	mkdir -p $(@D)
	printf 'CXX17FLAGS += -Wall -Wextra -Werror\n' >$@
$(BUILD)/Makevars-check: Makefile
	mkdir -p $(@D)
	printf 'CXX17FLAGS += -Wall -Wextra\n' >$@
$(CLANGBUILD)/Makevars-clang: Makefile
	mkdir -p $(@D)
	printf 'CXX17 = clang++\nCXX17FLAGS = -g -O2 -Wall -Wextra -Werror -DTALVO_NO_AVX512\n' >$@
# The sanitizers' flags, R's runtime not built with them (see test-r-san).
$(SANBUILD)/Makevars-san: Makefile
	mkdir -p $(@D)
	printf 'CXX17FLAGS = -O1 -g -Wall -Wextra -Werror %s\nLDFLAGS = %s\n' \
	  "$(SAN_FLAGS)" "$(SAN_FLAGS)" >$@

# The R package: a source tarball with its vignette built (so no stale
# objects from the tree), and an installation of it in a library inside
# the build folder.
$(RPKG): lib $(BUILD)/Makevars-gcc
	@sh scripts/install-deps.sh $(DEB_BUILD) $(DEB_DOCS) $(DEB_SUGGESTS)
	cd $(BUILD) && R_MAKEVARS_USER=$(CURDIR)/$(BUILD)/Makevars-gcc \
	  R CMD build $(CURDIR) >r-build.log 2>&1 || { cat r-build.log; exit 1; }

# R CMD INSTALL of the tarball into the library $(1) with the flags of
# the Makevars $(2), log in $(3); $(4), if given, goes before the command
# (variables of its environment) and $(5) among its options. The install
# must have kept multiplies and adds apart (see configure).
r_install = mkdir -p $(1) && $(4) R_MAKEVARS_USER=$(CURDIR)/$(2) \
  R CMD INSTALL --no-multiarch $(5) --library=$(1) $(RPKG) >$(3) 2>&1 \
  || { cat $(3); exit 1; }; \
  grep -q -e '-ffp-contract=off' $(3) \
  || { echo "the R package was built without -ffp-contract=off"; exit 1; }
# The testthat suite, as R code: every run of it goes through this line.
# NOT_CRAN: the picture snapshots and the tests that start worker
# processes run here, as they do not on CRAN.
TESTTHAT := 'Sys.setenv(NOT_CRAN = "true"); library(testthat); library(talvo); test_dir("tests/testthat", reporter = "summary", stop_on_failure = TRUE)'
# The testthat suite against the installation in the library $(1), with
# the shared library $(2) for the test that loads it directly.
r_tests = TALVO_SO=$(CURDIR)/$(2) R_LIBS=$(CURDIR)/$(1) Rscript -e $(TESTTHAT)

install-r: $(RPKG)
	$(call r_install,$(RLIB),$(BUILD)/Makevars-gcc,$(BUILD)/r-install.log)

# CRAN's own check of the tarball, offline: any ERROR or WARNING fails, and
# so does any NOTE but the three that scripts/cran-notes.sh explains.
check-r: $(RPKG) $(BUILD)/Makevars-check
	@sh scripts/install-deps.sh $(DEB_CHECK)
	cd $(BUILD) && _R_CHECK_CRAN_INCOMING_REMOTE_=false \
	  R_MAKEVARS_USER=$(CURDIR)/$(BUILD)/Makevars-check \
	  R CMD check --as-cran --no-manual $(notdir $(RPKG)) >r-check.log 2>&1 \
	  || { cat r-check.log; exit 1; }
	@sh scripts/cran-notes.sh $(BUILD)/r-check.log
	@grep '^Status' $(BUILD)/r-check.log | sed 's/^/R CMD check --as-cran: /'

# The same check as on a machine without the suggested packages that only
# the tests, examples and pictures use (scripts/check-bare.sh).
check-r-bare: $(RPKG) $(BUILD)/Makevars-check
	@sh scripts/check-bare.sh $(RPKG) $(CURDIR)/$(BUILD)/Makevars-check

test-r: install-r
	$(call r_tests,$(RLIB),$(BUILD)/libtalvo.so)

# The library (Release, with its AVX2 clones but not the AVX-512 one, so
# that an AVX-512 machine runs the AVX2 code here and the AVX-512 code in
# the g++ builds) and the R package built by clang++, and their tests:
# ctest, and testthat against the installation.
test-clang: $(RPKG) $(CLANGBUILD)/Makevars-clang
	@sh scripts/install-deps.sh $(DEB_BUILD) $(DEB_CLANG)
	cmake -S . -B $(CLANGBUILD) -DCMAKE_BUILD_TYPE=Release -DTALVO_NO_AVX512=ON \
	  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
	cmake --build $(CLANGBUILD) -j $(JOBS)
	ctest --test-dir $(CLANGBUILD) -j $(JOBS) --output-on-failure
	$(call r_install,$(CLANGBUILD)/Rlib,$(CLANGBUILD)/Makevars-clang,$(CLANGBUILD)/r-install.log)
	@grep -q 'clang++' $(CLANGBUILD)/r-install.log \
	  || { echo "the R package was not built by clang++"; exit 1; }
	$(call r_tests,$(CLANGBUILD)/Rlib,$(CLANGBUILD)/libtalvo.so)

# The website, with pkgdown, into site/ (ignored by git and by R CMD
# build): the README its home page, every help page with its examples run
# on the package installed here, the vignette as an article, NEWS, the
# reference grouped by task (_pkgdown.yml). Offline: nothing is fetched.
site: install-r
	@sh scripts/install-deps.sh $(DEB_SITE)
	rm -rf site
	R_LIBS=$(CURDIR)/$(RLIB) Rscript -e 'pkgdown::build_site(".", install = FALSE, new_process = FALSE, devel = FALSE, preview = FALSE)' \
	  >$(BUILD)/site.log 2>&1 || { cat $(BUILD)/site.log; exit 1; }
	@echo "site: built into site/ (open site/index.html)"

# The site in headless Chromium: the home page, the reference index,
# three help pages with pictures and the article each render (a
# screenshot that is not blank), every image on them loads, and no
# internal link is broken (scripts/site-check.py).
test-site: site
	python3 scripts/site-check.py site

demo: install-r
	@mkdir -p $(DEMO_OUT)
	@R_LIBS=$(RLIB) Rscript demo/sunspots.R $(DEMO_OUT)
	@R_LIBS=$(RLIB) Rscript demo/deaths.R $(DEMO_OUT)
	@R_LIBS=$(RLIB) Rscript demo/uneven.R $(DEMO_OUT)

# The README's pictures, drawn by the package's plotting functions on R's
# own data into man/figures (which R CMD build keeps and pkgdown reads).
figures: install-r
	@R_LIBS=$(RLIB) Rscript scripts/readme-figures.R man/figures

# The C++ tests again under AddressSanitizer and UndefinedBehaviorSanitizer;
# any report ends the test with a failure. Like the Release builds, the
# sanitizer builds treat a warning as an error.
test-san: deps
	cmake -S . -B $(SANBUILD) -DCMAKE_BUILD_TYPE=Debug \
	  $(call sanitized,$(SAN_FLAGS)) >/dev/null
	cmake --build $(SANBUILD) -j $(JOBS)
	ctest --test-dir $(SANBUILD) -j $(JOBS) --output-on-failure -E '^exports$$'

# The R package built with the same sanitizers and its testthat suite run
# against it (the .Call and .C entries, the bad-input table's child process
# too): the runtime is preloaded into R, which is not built with it; leaks
# are valgrind's to find (make valgrind), R keeps memory to its exit.
SAN_PRELOAD = $(shell gcc -print-file-name=libasan.so) $(shell gcc -print-file-name=libubsan.so)
SAN_RUN = LD_PRELOAD="$(SAN_PRELOAD)" ASAN_OPTIONS=detect_leaks=0
test-r-san: $(RPKG) $(SANBUILD)/Makevars-san
	$(call r_install,$(SANBUILD)/Rlib,$(SANBUILD)/Makevars-san,$(SANBUILD)/r-install.log,$(SAN_RUN),--no-test-load)
	$(SAN_RUN) TALVO_SANITIZED=1 R_LIBS=$(CURDIR)/$(SANBUILD)/Rlib Rscript -e $(TESTTHAT)

# The C++ tests on the portable scalar code only (no vector lane type, no
# AVX2 clones), in a build without R whose console is stderr.
test-scalar: deps
	cmake -S . -B $(SCALARBUILD) -DCMAKE_BUILD_TYPE=Release -DTALVO_NO_SIMD=ON \
	  -DTALVO_R=OFF >/dev/null
	cmake --build $(SCALARBUILD) -j $(JOBS)
	@if nm $(SCALARBUILD)/libtalvo.so | grep -q 'avx2'; then \
	  echo "the scalar build has AVX2 clones"; exit 1; fi
	ctest --test-dir $(SCALARBUILD) -j $(JOBS) --output-on-failure

# cmake --install of that build and a consumer project against it.
test-install: test-scalar
	@sh scripts/test-install.sh $(SCALARBUILD)

# The README's C example, exactly as printed.
test-readme: lib
	@sh scripts/readme-example.sh

# The C++ tests again under ThreadSanitizer, the concurrency test's eight
# threads above all; any report of a race fails the test.
test-tsan:
	@sh scripts/install-deps.sh $(DEB_BUILD) $(DEB_TSAN)
	cmake -S . -B $(TSANBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(call sanitized,$(TSAN_FLAGS)) >/dev/null
	cmake --build $(TSANBUILD) -j $(JOBS)
	ctest --test-dir $(TSANBUILD) -j $(JOBS) --output-on-failure -E '^exports$$'

test-cpp: lib
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

# The libFuzzer targets, built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer; each runs FUZZ_TIME seconds (make fuzz
# FUZZ_TIME=600 for a longer run).
fuzz-build:
	@sh scripts/install-deps.sh $(DEB_BUILD) $(DEB_FUZZ)
	cmake -S . -B $(FUZZBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DTALVO_TESTS=OFF -DTALVO_FUZZ=ON \
	  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $(SAN_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(SAN_FLAGS)" >/dev/null
	cmake --build $(FUZZBUILD) -j $(JOBS) --target fuzz_all

fuzz: fuzz-build
	@sh scripts/fuzz.sh $(FUZZBUILD) $(FUZZ_TIME)

# The C++ tests and the R tests under valgrind's memcheck, the child R
# process of the bad-input table included: any error or definite leak
# fails (scripts/valgrind.supp: the font libraries' caches).
VALGRIND := valgrind -q --error-exitcode=1 --leak-check=full \
  --show-leak-kinds=definite --errors-for-leak-kinds=definite \
  --suppressions=$(CURDIR)/scripts/valgrind.supp
valgrind: install-r
	$(VALGRIND) $(BUILD)/tests/cpp/talvo_tests
	TALVO_SO=$(CURDIR)/$(BUILD)/libtalvo.so R_LIBS=$(CURDIR)/$(RLIB) \
	  TALVO_CHILD_VALGRIND="$(VALGRIND)" R -d "$(VALGRIND)" \
	  --vanilla --slave -e $(TESTTHAT)
	@echo "valgrind: no errors, no definite leaks"

# The plain C++ run comes last so that its summary closes the output.
test: check-r check-r-bare test-r test-clang test-san test-tsan test-r-san test-install test-readme \
      test-site
	@$(MAKE) --no-print-directory fuzz FUZZ_TIME=10
	@$(MAKE) --no-print-directory test-cpp

# Google Benchmark for the FFT (the plain stages against the four-step
# split at each length, and the split point the plan picks here) and the
# entries, then the side-by-side comparison with FFTW, scipy, base R, the
# straightforward algorithm and fCWT (where its folder is), first one call
# per process, then the steady cost of later calls, each table closed by
# its targets (bench/compare --help for its options, e.g.
# BENCH_ARGS="--runs 7"), every timed process pinned to the core BENCH_CPU
# (make bench BENCH_CPU=9), the coherence's Monte-Carlo significance (1000
# surrogate pairs of 1000 points on 85 scales) and that of the partial and
# multiple coherence against it (1000 triples), the R functions against the
# engine's direct call (bench/compare_r --help; then cwt_morlet(pad = FALSE)
# and reconstruct() against the .C entries at 2^16 points on 97 scales and
# at 10^7 points on 13, each process started once a balloon has taken the
# memory the one before freed), many series from R
# on one core and over local clusters of 4 workers and of all cores
# (bench/many.R), coherence() on multisession plans of 2 and 4 workers
# (bench/parallel.R), the peak memory of the two-series functions
# and of the partial and multiple coherence against their results
# (bench/pair_memory.R); last, the steady table's medians (written by
# --tsv) drawn as time against length into man/figures/performance.png,
# and printed as the README's table.
bench: install-r
	@sh scripts/install-deps.sh $(DEB_BUILD) $(DEB_BENCH)
	cmake -S . -B $(BENCHBUILD) -DCMAKE_BUILD_TYPE=Release -DTALVO_BENCH=ON -DTALVO_TESTS=OFF >/dev/null
	cmake --build $(BENCHBUILD) -j $(JOBS)
	taskset -c $(BENCH_CPU) $(BENCHBUILD)/bench/bench_talvo --benchmark_min_time=0.2
	bench/compare --build $(BENCHBUILD) --cpu $(BENCH_CPU) $(BENCH_ARGS)
	bench/compare --build $(BENCHBUILD) --cpu $(BENCH_CPU) --calls 4 \
	  --sizes 1000,4096,16384,65536,262144,1048576 --only talvo,fftw,scipy,scipy-sum,fcwt \
	  --tsv $(BENCHBUILD)/times.tsv $(BENCH_ARGS)
	taskset -c $(BENCH_CPU) $(BENCHBUILD)/bench/run_coherence 1000 1000 7 12
	taskset -c $(BENCH_CPU) $(BENCHBUILD)/bench/run_three_series 1000 1000 7 12
	taskset -c $(BENCH_CPU) $(BENCHBUILD)/bench/run_wwz 2000 1000 7 12 300
	bench/compare_r --build $(BENCHBUILD) --rlib $(RLIB) --cpu $(BENCH_CPU)
	bench/compare_r --build $(BENCHBUILD) --rlib $(RLIB) --cpu $(BENCH_CPU) \
	  --sizes 65536 --pad false
	bench/compare_r --build $(BENCHBUILD) --rlib $(RLIB) --cpu $(BENCH_CPU) \
	  --sizes 10000000 --octaves 3 --voices 4 --pad false --calls 3 --warmup 1 \
	  --runs 1 --settle 20 --target 1.5
	R_LIBS=$(RLIB) Rscript bench/many.R
	R_LIBS=$(RLIB) Rscript bench/parallel.R
	R_LIBS=$(RLIB) Rscript bench/parallel-uneven.R
	R_LIBS=$(RLIB) Rscript bench/significance.R
	R_LIBS=$(RLIB) Rscript bench/pair_memory.R
	Rscript bench/plot_times.R $(BENCHBUILD)/times.tsv man/figures/performance.png

clean:
	rm -rf $(BUILD) $(SANBUILD) $(TSANBUILD) $(SCALARBUILD) $(CLANGBUILD) $(BENCHBUILD) \
	  $(FUZZBUILD) $(DEMO_OUT) site
	find src -name '*.o' -delete; rm -f src/*.so src/Makevars
