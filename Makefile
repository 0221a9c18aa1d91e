# Developer entry points. `make demo` and `make test` install whatever is
# missing first (Debian packages, as root or through sudo), so both work on a
# fresh machine; the package goes into the project-local library .lib/.

SHELL := /bin/bash
LIB := $(CURDIR)/.lib
BUILD := $(CURDIR)/build
RSCRIPT := R_LIBS=$(LIB) Rscript
DEB_PACKAGES := r-base-dev r-cran-rcpp r-cran-bh r-cran-testthat r-cran-rinside \
  googletest libgtest-dev cmake make g++
# libFuzzer comes with clang's runtime libraries (libclang-rt-dev pulls those
# of Debian's default clang).
FUZZ_DEB_PACKAGES := clang libclang-rt-dev
VALGRIND_DEB_PACKAGES := valgrind
# The companion package KorvanixTools: its progress bar, its vignette,
# Biostrings for the tests of DNAStringSet input, htslib and zlib for FASTQ,
# and the future framework that spreads FASTQ files over workers.
TOOLS_DEB_PACKAGES := r-cran-cli r-cran-knitr r-cran-rmarkdown pandoc r-bioc-biostrings \
  libhts-dev zlib1g-dev r-cran-future r-cran-future.apply
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

FUZZ_TARGETS := $(basename $(notdir $(wildcard fuzz/fuzz_*.cpp)))
FUZZ_SECONDS ?= 60
# The short run of the test command: the committed corpus plus a few thousand
# mutations of it, from a fixed seed.
FUZZ_CORPUS_RUNS ?= 10000
# Sanitizer settings for the fuzz runs (R's memory is not ours to judge, but
# it is all reachable, so leak checks stay on).
FUZZ_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: deps fuzz-deps valgrind-deps tools-deps install tools-install demo demo-native test \
  test-r test-cpp test-core test-asan test-tsan test-asan-r tools-test-asan fuzz-build fuzz-corpus fuzz valgrind check \
  tools-test tools-check bench clean

# Install the Debian packages of $(1) that are not there yet (quick when none
# is missing).
define install_missing
@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null \
  | grep -q 'install ok installed' || echo $$p; done); \
if [ -n "$$missing" ]; then \
  echo "installing:" $$missing; \
  $(SUDO) apt-get update -qq && \
  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
fi
endef

deps:
	$(call install_missing,$(DEB_PACKAGES))

fuzz-deps: deps
	$(call install_missing,$(FUZZ_DEB_PACKAGES))

valgrind-deps: deps
	$(call install_missing,$(VALGRIND_DEB_PACKAGES))

tools-deps: deps
	$(call install_missing,$(TOOLS_DEB_PACKAGES))

# Strict warnings for our own code, through R's own toolchain. Rcpp's and
# Boost's headers go in as system headers so that only our code is judged.
# The compiler also writes each object's header dependencies (src/*/*.d), so
# that an edited header rebuilds exactly the objects that include it.
$(BUILD)/Makevars.strict: | deps
	@mkdir -p $(BUILD)
	@inc=$$(Rscript -e 'p <- c(system.file("include", package = "Rcpp"), system.file("include", package = "BH")); cat(sprintf("-isystem %s", p[nzchar(p)]))'); \
	{ echo "CPPFLAGS = $$inc"; \
	  echo "CXX17FLAGS = -g -O2 -Wall -Wextra -pedantic -Werror -MMD -MP"; \
	  echo '-include $$(wildcard *.d */*.d */*/*.d)'; } > $@

# Incremental: the objects in src/ stay between runs (R CMD INSTALL without
# --preclean), compiled JOBS at a time, and nothing runs at all when no file
# of the package changed since the last install.
JOBS ?= 6
PACKAGE_FILES = $(shell find DESCRIPTION NAMESPACE R inst man src -type f \
  ! -name '*.o' ! -name '*.d' ! -name '*.so' ! -name 'symbols.rds' 2>/dev/null)
$(LIB)/Korvanix/install.stamp: $(PACKAGE_FILES) $(BUILD)/Makevars.strict
	@mkdir -p $(LIB)
	env -u MAKEFLAGS -u MFLAGS MAKEFLAGS=-j$(JOBS) R_MAKEVARS_USER=$(BUILD)/Makevars.strict \
	  R CMD INSTALL --no-test-load --library=$(LIB) . > $(BUILD)/install.log 2>&1 \
	  || { cat $(BUILD)/install.log; exit 1; }
	@touch $@
	@echo "installed Korvanix into $(LIB)"

install: deps $(LIB)/Korvanix/install.stamp

# KorvanixTools built as the README tells a client package: a tarball made
# by R CMD build, installed with R CMD INSTALL next to the Korvanix in .lib
# (with our strict warnings on top). Rcpp's generated RcppExports.cpp casts
# every routine to DL_FUNC directly, which -Wextra flags; that one warning
# is off for the companion.
TOOLS := $(BUILD)/tools
$(BUILD)/Makevars.tools: $(BUILD)/Makevars.strict
	sed 's/-Werror/-Werror -Wno-cast-function-type/' $< > $@

tools-install: tools-deps install $(BUILD)/Makevars.tools
	rm -rf $(TOOLS) && mkdir -p $(TOOLS)
	cd $(TOOLS) && R_LIBS=$(LIB) R CMD build --no-manual $(CURDIR)/KorvanixTools > build.log 2>&1 \
	  || { cat build.log; exit 1; }
	cd $(TOOLS) && env -u MAKEFLAGS -u MFLAGS MAKEFLAGS=-j$(JOBS) R_LIBS=$(LIB) R_MAKEVARS_USER=$(BUILD)/Makevars.tools \
	  R CMD INSTALL --library=$(LIB) KorvanixTools_*.tar.gz > install.log 2>&1 \
	  || { cat install.log; exit 1; }
	@echo "installed KorvanixTools into $(LIB)"

# The whole job from R: design, simulated reads, demultiplexing, a plot.
demo: tools-install
	$(RSCRIPT) examples/barcode_job.R $(BUILD)/barcode_job.png

# The C++ class interface from a sourceCpp client.
demo-native: install
	$(RSCRIPT) examples/demo.R

TESTTHAT_RUN := testthat::test_dir("tests/testthat", package = "Korvanix", load_package = "installed", reporter = testthat::ProgressReporter$$new(show_praise = FALSE), stop_on_failure = TRUE)

test-r: install
	NOT_CRAN=true $(RSCRIPT) -e '$(TESTTHAT_RUN)'

test-cpp: install
	cmake -S tests/cpp -B $(BUILD)/cpp -DKORVANIX_LIB_DIR=$(LIB) > $(BUILD)/cmake.log 2>&1 || { cat $(BUILD)/cmake.log; exit 1; }
	cmake --build $(BUILD)/cpp -j$(JOBS)
	cd $(BUILD)/cpp && ctest --output-on-failure

# The R-free layers (sequence, core kernels, demultiplexing scan): their own
# test binary, built from the sources with no R at all. $(1) names the build
# folder, $(2) holds extra CMake options.
define core_tests
cmake -S tests/core -B $(BUILD)/$(1) $(2) > $(BUILD)/cmake-$(1).log 2>&1 || { cat $(BUILD)/cmake-$(1).log; exit 1; }
cmake --build $(BUILD)/$(1) -j$(JOBS)
cd $(BUILD)/$(1) && ctest --output-on-failure
endef

test-core: deps
	@mkdir -p $(BUILD)
	$(call core_tests,core,)

# The R-free tests under ThreadSanitizer: the demultiplexers shared between
# threads must show no data race.
test-tsan: deps
	@mkdir -p $(BUILD)
	$(call core_tests,core-tsan,-DKORVANIX_TSAN=ON)

# R CMD check of the built tarball, as CRAN runs it (its remote look-ups off).
check: install
	rm -rf $(BUILD)/check && mkdir -p $(BUILD)/check
	cd $(BUILD)/check && R CMD build --no-manual $(CURDIR) > build.log 2>&1 || { cat build.log; exit 1; }
	cd $(BUILD)/check && _R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_FUTURE_FILE_TIMESTAMPS_=false \
	  R_LIBS=$(LIB) R CMD check --as-cran --no-manual Korvanix_*.tar.gz > check.log 2>&1; \
	  status=$$?; tail -n 30 check.log; \
	  if [ $$status -ne 0 ] || grep -qE '^Status:.*(ERROR|WARNING)' check.log; then \
	    cat Korvanix.Rcheck/00check.log; exit 1; fi

TOOLS_TESTTHAT_RUN := $(subst tests/testthat,KorvanixTools/tests/testthat,$(subst package = "Korvanix",package = "KorvanixTools",$(TESTTHAT_RUN)))

tools-test: tools-install
	NOT_CRAN=true $(RSCRIPT) -e '$(TOOLS_TESTTHAT_RUN)'

# R CMD check --as-cran of the companion's tarball, as a client's would run.
tools-check: tools-install
	cd $(TOOLS) && _R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_FUTURE_FILE_TIMESTAMPS_=false \
	  R_LIBS=$(LIB) R CMD check --as-cran --no-manual KorvanixTools_*.tar.gz > check.log 2>&1; \
	  status=$$?; tail -n 30 check.log; \
	  if [ $$status -ne 0 ] || grep -qE '^Status:.*(ERROR|WARNING)' check.log; then \
	    cat KorvanixTools.Rcheck/00check.log; exit 1; fi

# Benchmark against the peers (not part of `make test`): installs stringdist
# and edlib when missing, then prints the tables and updates bench/README.md
# (bench.R: the workloads at length 12; lengths.R: the length sweep).
BENCH_PACKAGES := r-cran-stringdist libedlib-dev pkg-config
bench: install tools-install
	$(call install_missing,$(BENCH_PACKAGES))
	$(RSCRIPT) bench/bench.R
	$(RSCRIPT) bench/lengths.R
	$(RSCRIPT) bench/companion.R


# The C++ tests again, the R-facing ones with the package's sources compiled
# into the test binary, and the R-free ones, under AddressSanitizer and
# UndefinedBehaviorSanitizer.
test-asan: install
	cmake -S tests/cpp -B $(BUILD)/cpp-asan -DKORVANIX_LIB_DIR=$(LIB) -DKORVANIX_SANITIZE=ON \
	  > $(BUILD)/cmake-asan.log 2>&1 || { cat $(BUILD)/cmake-asan.log; exit 1; }
	cmake --build $(BUILD)/cpp-asan -j$(JOBS)
	cd $(BUILD)/cpp-asan && ctest --output-on-failure
	$(call core_tests,core-asan,-DKORVANIX_SANITIZE=ON)

# The R tests under AddressSanitizer and UndefinedBehaviorSanitizer with
# Debian's own R, which is not instrumented: the package is built with
# -fsanitize into a library of its own, from a copy of its files, and the
# sanitizer runtime is preloaded into R (it must be loaded before anything
# else). Leaks are checked when R exits; tools/lsan-r.supp says why it names
# nothing of R. The processes R starts (the compiler of a test client, and the
# Rscript that a client's Makevars runs for LdFlags(), which loads the
# sanitized package and so needs the runtime first too) keep the preloaded
# runtime but run with leak checks off: their memory is not ours to judge.
# R has read its own options at start, so setting them from R reaches only
# those children.
ASAN_R := $(BUILD)/asan-r
ASAN_R_FLAGS := -g -O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined \
  -fno-omit-frame-pointer
ASAN_R_ENV := ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:allocator_may_return_null=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan-r.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ASAN_R_PRELOAD = LD_PRELOAD=$$(g++ -print-file-name=libasan.so)
ASAN_R_CHILD_OPTIONS := detect_leaks=0:halt_on_error=1:allocator_may_return_null=1
ASAN_R_CHILDREN := Sys.setenv(ASAN_OPTIONS = "$(ASAN_R_CHILD_OPTIONS)");
ASAN_R_KORVANIX := $(ASAN_R)/lib/Korvanix/install.stamp
$(ASAN_R_KORVANIX): $(PACKAGE_FILES) $(BUILD)/Makevars.strict
	rm -rf $(ASAN_R)/pkg $(ASAN_R)/lib && mkdir -p $(ASAN_R)/pkg $(ASAN_R)/lib
	tar -cf - $(PACKAGE_FILES) | tar -xf - -C $(ASAN_R)/pkg
	{ grep '^CPPFLAGS' $(BUILD)/Makevars.strict; echo 'CXX17FLAGS = $(ASAN_R_FLAGS)'; \
	  echo 'LDFLAGS = -fsanitize=address,undefined'; } > $(ASAN_R)/Makevars
	env -u MAKEFLAGS -u MFLAGS MAKEFLAGS=-j$(JOBS) R_MAKEVARS_USER=$(ASAN_R)/Makevars \
	  R CMD INSTALL --preclean --no-test-load --library=$(ASAN_R)/lib $(ASAN_R)/pkg \
	  > $(ASAN_R)/install.log 2>&1 || { cat $(ASAN_R)/install.log; exit 1; }
	@touch $@

test-asan-r: install $(ASAN_R_KORVANIX)
	$(ASAN_R_PRELOAD) $(ASAN_R_ENV) R_LIBS=$(ASAN_R)/lib NOT_CRAN=true \
	  Rscript -e '$(ASAN_R_CHILDREN) $(TESTTHAT_RUN)' > $(ASAN_R)/test.log 2>&1 \
	  || { tail -n 80 $(ASAN_R)/test.log; exit 1; }
	@tail -n 3 $(ASAN_R)/test.log

# The companion's R tests the same way, KorvanixTools built with the same
# flags against the sanitized Korvanix through its own Makevars (LdFlags()).
# Its install loads the sanitized Korvanix into R (LdFlags, lazy loading), so
# the runtime is preloaded there too, into the compiler as well, with leak
# checks off: the toolchain's memory is not ours to judge. Whatever test files
# the companion has run; libraries it links from the system (htslib) stay
# uninstrumented, which the preloaded runtime handles.
ASAN_TOOLS := $(ASAN_R)/tools
TOOLS_FILES = $(shell cd KorvanixTools && find DESCRIPTION NAMESPACE R inst src -type f \
  ! -name '*.o' ! -name '*.d' ! -name '*.so' ! -name 'symbols.rds' 2>/dev/null)
tools-test-asan: tools-deps install $(ASAN_R_KORVANIX)
	rm -rf $(ASAN_TOOLS) && mkdir -p $(ASAN_TOOLS)/pkg $(ASAN_TOOLS)/lib
	cd KorvanixTools && tar -cf - $(TOOLS_FILES) | tar -xf - -C $(ASAN_TOOLS)/pkg
	$(ASAN_R_PRELOAD) ASAN_OPTIONS=$(ASAN_R_CHILD_OPTIONS) env -u MAKEFLAGS -u MFLAGS MAKEFLAGS=-j$(JOBS) \
	  R_LIBS=$(ASAN_R)/lib R_MAKEVARS_USER=$(ASAN_R)/Makevars \
	  R CMD INSTALL --preclean --no-test-load --library=$(ASAN_TOOLS)/lib $(ASAN_TOOLS)/pkg \
	  > $(ASAN_TOOLS)/install.log 2>&1 || { cat $(ASAN_TOOLS)/install.log; exit 1; }
	$(ASAN_R_PRELOAD) $(ASAN_R_ENV) R_LIBS=$(ASAN_TOOLS)/lib:$(ASAN_R)/lib \
	  NOT_CRAN=true Rscript -e '$(ASAN_R_CHILDREN) $(TOOLS_TESTTHAT_RUN)' \
	  > $(ASAN_TOOLS)/test.log 2>&1 || { tail -n 80 $(ASAN_TOOLS)/test.log; exit 1; }
	@tail -n 3 $(ASAN_TOOLS)/test.log

fuzz-build: fuzz-deps
	@mkdir -p $(BUILD)
	cmake -S fuzz -B $(BUILD)/fuzz -DCMAKE_CXX_COMPILER=clang++ \
	  > $(BUILD)/cmake-fuzz.log 2>&1 || { cat $(BUILD)/cmake-fuzz.log; exit 1; }
	cmake --build $(BUILD)/fuzz -j$(JOBS)

# Each fuzz target over its committed corpus (fuzz/corpus/<target>/) and a
# short seeded run; new inputs go to a scratch directory, the corpus stays.
fuzz-corpus: fuzz-build
	@for t in $(FUZZ_TARGETS); do \
	  rm -rf $(BUILD)/fuzz/scratch/$$t && mkdir -p $(BUILD)/fuzz/scratch/$$t $(BUILD)/fuzz/artifacts; \
	  echo "fuzz corpus run: $$t"; \
	  $(FUZZ_ENV) $(BUILD)/fuzz/$$t -seed=1 -runs=$(FUZZ_CORPUS_RUNS) -timeout=20 \
	    -artifact_prefix=$(BUILD)/fuzz/artifacts/$$t- $(BUILD)/fuzz/scratch/$$t fuzz/corpus/$$t \
	    > $(BUILD)/fuzz/$$t.log 2>&1 || { tail -n 60 $(BUILD)/fuzz/$$t.log; exit 1; }; \
	done

# Every fuzz target for FUZZ_SECONDS seconds, growing a working corpus under
# build/fuzz/corpus/ from the committed one; a failing input is written to
# build/fuzz/artifacts/ and stops the run.
fuzz: fuzz-build
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(BUILD)/fuzz/corpus/$$t $(BUILD)/fuzz/artifacts; \
	  echo "fuzzing $$t for $(FUZZ_SECONDS) s"; \
	  $(FUZZ_ENV) $(BUILD)/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=20 -print_final_stats=1 \
	    -artifact_prefix=$(BUILD)/fuzz/artifacts/$$t- $(BUILD)/fuzz/corpus/$$t fuzz/corpus/$$t \
	    > $(BUILD)/fuzz/$$t.log 2>&1 || { tail -n 60 $(BUILD)/fuzz/$$t.log; exit 1; }; \
	  grep -E '^(Done|stat::number_of_executed_units)' $(BUILD)/fuzz/$$t.log; \
	done

# The R tests once under valgrind's memcheck; tools/valgrind.supp holds what
# R itself reports. Any error left fails the run.
valgrind: valgrind-deps install
	R_LIBS=$(LIB) NOT_CRAN=true R --vanilla -d "valgrind --error-exitcode=1 --track-origins=yes \
	  --suppressions=$(CURDIR)/tools/valgrind.supp" -e '$(TESTTHAT_RUN)' \
	  > $(BUILD)/valgrind.log 2>&1 || { tail -n 80 $(BUILD)/valgrind.log; exit 1; }
	@grep -E 'ERROR SUMMARY|\[ FAIL' $(BUILD)/valgrind.log

test: test-r test-core test-cpp test-asan test-tsan test-asan-r fuzz-corpus check tools-test tools-check \
  tools-test-asan
	@echo "all tests passed"

clean:
	rm -rf $(BUILD) $(LIB) src/*.o src/*/*.o src/*/*/*.o src/*.d src/*/*.d src/*/*/*.d src/*.so
