# Developer entry points. `make demo` and `make test` install whatever is
# missing first (Debian packages, as root or through sudo), so both work on a
# fresh machine; the package goes into the project-local library .lib/.

SHELL := /bin/bash
LIB := $(CURDIR)/.lib
BUILD := $(CURDIR)/build
RSCRIPT := R_LIBS=$(LIB) Rscript
# What each build needs, in one place: a group of Debian packages per kind of
# build. A target names the groups of everything it compiles or runs as
# prerequisites (deps-<group>), so it installs them itself whatever order the
# targets run in; nothing else installs packages.
#   r        Korvanix built by R's toolchain
#   rtest    testthat, for the R tests and for R CMD check
#   ctest    CMake and GoogleTest, for the R-free C++ tests
#   embed    R embedded in a C++ binary (the C++ tests of the R-facing
#            classes, the fuzz targets)
#   fastq    htslib, libdeflate, zlib and ISA-L: the companion's FASTQ reader and writer
#   clang    clang and its runtime libraries, which bring libFuzzer
#   check    what R CMD check --as-cran needs beyond R (qpdf: size checks of PDFs;
#            devscripts: checkbashisms, for the companion's configure script)
#   tools    the companion's R dependencies: its progress bar, its vignette,
#            Biostrings for DNAStringSet input, the future framework
#   valgrind valgrind's memcheck
#   bench    the peers of the benchmarks
DEPS_r := r-base-dev r-cran-rcpp r-cran-bh make g++
DEPS_rtest := r-cran-testthat
DEPS_ctest := cmake make g++ googletest libgtest-dev
DEPS_embed := r-cran-rinside
DEPS_fastq := libhts-dev libdeflate-dev zlib1g-dev libisal-dev
DEPS_clang := clang libclang-rt-dev
DEPS_check := qpdf devscripts
DEPS_tools := r-cran-cli r-cran-knitr r-cran-rmarkdown pandoc r-bioc-biostrings \
  r-cran-future r-cran-future.apply r-cran-withr
DEPS_valgrind := valgrind
DEPS_bench := r-cran-stringdist libedlib-dev pkg-config cutadapt isal linux-perf
DEPS_GROUPS := r rtest ctest embed fastq clang check tools valgrind bench
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# The last line of each part of `make test`: which part ended, and when.
FINISHED = @echo "$@ passed at $$(date +%T)"

FUZZ_TARGETS := $(basename $(notdir $(wildcard fuzz/fuzz_*.cpp)))
FUZZ_SECONDS ?= 60
# The short run of the test command: the committed corpus plus a few thousand
# mutations of it, from a fixed seed.
FUZZ_CORPUS_RUNS ?= 10000
# Sanitizer settings for the fuzz runs (R's memory is not ours to judge, but
# it is all reachable, so leak checks stay on).
FUZZ_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: deps install tools-install demo demo-native test \
  test-r test-cpp test-core test-asan test-tsan test-asan-r tools-test-asan fuzz-build fuzz-corpus fuzz valgrind check \
  tools-test tools-check bench clean

# deps-<group> installs the packages of that group that are not there yet:
# quick when none is missing. It prints one line per group it installs, with
# apt's own output in build/apt.log (its tail shown on failure). The lock lets
# the groups of parallel targets install one at a time; apt's lists are
# refreshed once an hour at most.
APT_LOG := $(BUILD)/apt.log
APT_LOCK := $(BUILD)/apt.lock
deps-%:
	@[ -n "$(filter $*,$(DEPS_GROUPS))" ] || { echo "no package group '$*'"; exit 1; }
	@mkdir -p $(BUILD)
	@todo=$$(for p in $(DEPS_$*); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null \
	  | grep -q 'install ok installed' || printf '%s ' $$p; done); \
	[ -z "$$todo" ] || flock $(APT_LOCK) bash -c ' \
	  set -o pipefail; todo="$$1"; \
	  echo "installing $*: $$todo(log: $(APT_LOG))"; echo "== $*: $$todo" >> $(APT_LOG); \
	  { [ -n "$$(find $(BUILD)/apt-updated -mmin -60 2>/dev/null)" ] \
	    || { $(SUDO) apt-get update -qq && touch $(BUILD)/apt-updated; }; } >> $(APT_LOG) 2>&1 \
	  && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$todo \
	    >> $(APT_LOG) 2>&1 \
	  || { echo "installing $* failed; the end of $(APT_LOG):"; tail -n 40 $(APT_LOG); exit 1; }' \
	  _ "$$todo"

# Strict warnings for our own code, through R's own toolchain. Rcpp's and
# Boost's headers go in as system headers so that only our code is judged.
# The compiler also writes each object's header dependencies (src/**/*.d), so
# that an edited header rebuilds exactly the objects that include it.
$(BUILD)/Makevars.strict: | deps-r
	@mkdir -p $(BUILD)
	@inc=$$(Rscript -e 'p <- c(system.file("include", package = "Rcpp"), system.file("include", package = "BH")); cat(sprintf("-isystem %s", p[nzchar(p)]))'); \
	{ echo "CPPFLAGS = $$inc"; \
	  echo "CXX17FLAGS = -g -O2 -Wall -Wextra -pedantic -Werror -MMD -MP"; \
	  echo '-include $$(wildcard *.d */*.d */*/*.d)'; } > $@

# Incremental: the objects in src/ stay between runs (R CMD INSTALL without
# --preclean), compiled JOBS at a time, and nothing runs at all when no file
# of the package changed since the last install. Every build compiles on all
# cores; as `make -j` runs several builds side by side, each starts no new
# compile while the machine's load is above its number of cores.
CORES := $(shell nproc 2>/dev/null || echo 2)
JOBS ?= $(CORES)
SUBMAKE := env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL MAKEFLAGS="-j$(JOBS) -l$(CORES)"
PACKAGE_FILES = $(shell find DESCRIPTION NAMESPACE R inst man src -type f \
  ! -name '*.o' ! -name '*.d' ! -name '*.so' ! -name 'symbols.rds' 2>/dev/null)
$(LIB)/Korvanix/install.stamp: $(PACKAGE_FILES) $(BUILD)/Makevars.strict
	@mkdir -p $(LIB)
	$(SUBMAKE) R_MAKEVARS_USER=$(BUILD)/Makevars.strict \
	  R CMD INSTALL --no-test-load --library=$(LIB) . > $(BUILD)/install.log 2>&1 \
	  || { cat $(BUILD)/install.log; exit 1; }
	@touch $@
	@echo "installed Korvanix into $(LIB)"

install: deps-r $(LIB)/Korvanix/install.stamp

# KorvanixTools built as the README tells a client package: a tarball made
# by R CMD build, installed with R CMD INSTALL next to the Korvanix in .lib
# (with our strict warnings on top). Rcpp's generated RcppExports.cpp casts
# every routine to DL_FUNC directly, which -Wextra flags; that one warning
# is off for the companion.
TOOLS := $(BUILD)/tools
$(BUILD)/Makevars.tools: $(BUILD)/Makevars.strict
	sed 's/-Werror/-Werror -Wno-cast-function-type/' $< > $@

tools-install: deps-tools deps-fastq install $(BUILD)/Makevars.tools
	rm -rf $(TOOLS) && mkdir -p $(TOOLS)
	cd $(TOOLS) && $(SUBMAKE) R_LIBS=$(LIB) R CMD build --no-manual $(CURDIR)/KorvanixTools > build.log 2>&1 \
	  || { cat build.log; exit 1; }
	cd $(TOOLS) && $(SUBMAKE) R_LIBS=$(LIB) R_MAKEVARS_USER=$(BUILD)/Makevars.tools \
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

test-r: install deps-rtest
	NOT_CRAN=true $(RSCRIPT) -e '$(TESTTHAT_RUN)'
	$(FINISHED)

test-cpp: install deps-ctest deps-embed
	cmake -S tests/cpp -B $(BUILD)/cpp -DKORVANIX_LIB_DIR=$(LIB) > $(BUILD)/cmake.log 2>&1 || { cat $(BUILD)/cmake.log; exit 1; }
	$(SUBMAKE) cmake --build $(BUILD)/cpp
	cd $(BUILD)/cpp && ctest --output-on-failure -j$(JOBS)
	$(FINISHED)

# The R-free layers (sequence, core kernels, demultiplexing scan): their own
# test binary, built from the sources with no R at all. $(1) names the build
# folder, $(2) holds extra CMake options.
define core_tests
cmake -S tests/core -B $(BUILD)/$(1) $(2) > $(BUILD)/cmake-$(1).log 2>&1 || { cat $(BUILD)/cmake-$(1).log; exit 1; }
$(SUBMAKE) cmake --build $(BUILD)/$(1)
cd $(BUILD)/$(1) && ctest --output-on-failure -j$(JOBS)
endef

test-core: deps-ctest
	@mkdir -p $(BUILD)
	$(call core_tests,core,)
	$(FINISHED)

# The R-free tests under ThreadSanitizer: the demultiplexers shared between
# threads must show no data race.
test-tsan: deps-ctest
	@mkdir -p $(BUILD)
	$(call core_tests,core-tsan,-DKORVANIX_TSAN=ON)
	$(FINISHED)

# R CMD check of the built tarball, as CRAN runs it (its remote look-ups off).
check: install deps-rtest deps-check
	rm -rf $(BUILD)/check && mkdir -p $(BUILD)/check
	cd $(BUILD)/check && $(SUBMAKE) R CMD build --no-manual $(CURDIR) > build.log 2>&1 || { cat build.log; exit 1; }
	cd $(BUILD)/check && $(SUBMAKE) _R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_FUTURE_FILE_TIMESTAMPS_=false \
	  R_LIBS=$(LIB) R CMD check --as-cran --no-manual Korvanix_*.tar.gz > check.log 2>&1; \
	  status=$$?; tail -n 30 check.log; \
	  if [ $$status -ne 0 ] || grep -qE '^Status:.*(ERROR|WARNING)' check.log; then \
	    cat Korvanix.Rcheck/00check.log; exit 1; fi
	$(FINISHED)

TOOLS_TESTTHAT_RUN := $(subst tests/testthat,KorvanixTools/tests/testthat,$(subst package = "Korvanix",package = "KorvanixTools",$(TESTTHAT_RUN)))

tools-test: tools-install deps-rtest
	NOT_CRAN=true $(RSCRIPT) -e '$(TOOLS_TESTTHAT_RUN)'
	$(FINISHED)

# R CMD check --as-cran of the companion's tarball, as a client's would run.
tools-check: tools-install deps-rtest deps-check
	cd $(TOOLS) && $(SUBMAKE) _R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_FUTURE_FILE_TIMESTAMPS_=false \
	  R_LIBS=$(LIB) R CMD check --as-cran --no-manual KorvanixTools_*.tar.gz > check.log 2>&1; \
	  status=$$?; tail -n 30 check.log; \
	  if [ $$status -ne 0 ] || grep -qE '^Status:.*(ERROR|WARNING)' check.log; then \
	    cat KorvanixTools.Rcheck/00check.log; exit 1; fi
	$(FINISHED)

# Benchmark against the peers (not part of `make test`): installs stringdist
# and edlib when missing, then prints the tables and updates bench/README.md
# (bench.R: the workloads at length 12; lengths.R: the length sweep).
bench: install tools-install deps-bench
	$(RSCRIPT) bench/bench.R
	$(RSCRIPT) bench/lengths.R
	$(RSCRIPT) bench/companion.R


# The C++ tests again, the R-facing ones with the package's sources compiled
# into the test binary, and the R-free ones, under AddressSanitizer and
# UndefinedBehaviorSanitizer.
test-asan: install deps-ctest deps-embed
	cmake -S tests/cpp -B $(BUILD)/cpp-asan -DKORVANIX_LIB_DIR=$(LIB) -DKORVANIX_SANITIZE=ON \
	  > $(BUILD)/cmake-asan.log 2>&1 || { cat $(BUILD)/cmake-asan.log; exit 1; }
	$(SUBMAKE) cmake --build $(BUILD)/cpp-asan
	cd $(BUILD)/cpp-asan && ctest --output-on-failure -j$(JOBS)
	$(call core_tests,core-asan,-DKORVANIX_SANITIZE=ON)
	$(FINISHED)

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
	$(SUBMAKE) R_MAKEVARS_USER=$(ASAN_R)/Makevars \
	  R CMD INSTALL --preclean --no-test-load --library=$(ASAN_R)/lib $(ASAN_R)/pkg \
	  > $(ASAN_R)/install.log 2>&1 || { cat $(ASAN_R)/install.log; exit 1; }
	@touch $@

test-asan-r: install deps-rtest $(ASAN_R_KORVANIX)
	$(ASAN_R_PRELOAD) $(ASAN_R_ENV) R_LIBS=$(ASAN_R)/lib NOT_CRAN=true \
	  Rscript -e '$(ASAN_R_CHILDREN) $(TESTTHAT_RUN)' > $(ASAN_R)/test.log 2>&1 \
	  || { tail -n 80 $(ASAN_R)/test.log; exit 1; }
	@tail -n 3 $(ASAN_R)/test.log
	$(FINISHED)

# The companion's R tests the same way, KorvanixTools built with the same
# flags against the sanitized Korvanix through its own Makevars (LdFlags()).
# Its install loads the sanitized Korvanix into R (LdFlags, lazy loading), so
# the runtime is preloaded there too, into the compiler as well, with leak
# checks off: the toolchain's memory is not ours to judge. Whatever test files
# the companion has run; libraries it links from the system (htslib) stay
# uninstrumented, which the preloaded runtime handles.
ASAN_TOOLS := $(ASAN_R)/tools
TOOLS_FILES = $(shell cd KorvanixTools && find DESCRIPTION NAMESPACE configure cleanup R inst src -type f \
  ! -name '*.o' ! -name '*.d' ! -name '*.so' ! -name 'symbols.rds' 2>/dev/null)
tools-test-asan: deps-tools deps-fastq deps-rtest install $(ASAN_R_KORVANIX)
	rm -rf $(ASAN_TOOLS) && mkdir -p $(ASAN_TOOLS)/pkg $(ASAN_TOOLS)/lib
	cd KorvanixTools && tar -cf - $(TOOLS_FILES) | tar -xf - -C $(ASAN_TOOLS)/pkg
	$(ASAN_R_PRELOAD) ASAN_OPTIONS=$(ASAN_R_CHILD_OPTIONS) $(SUBMAKE) \
	  R_LIBS=$(ASAN_R)/lib R_MAKEVARS_USER=$(ASAN_R)/Makevars \
	  R CMD INSTALL --preclean --no-test-load --library=$(ASAN_TOOLS)/lib $(ASAN_TOOLS)/pkg \
	  > $(ASAN_TOOLS)/install.log 2>&1 || { cat $(ASAN_TOOLS)/install.log; exit 1; }
	$(ASAN_R_PRELOAD) $(ASAN_R_ENV) R_LIBS=$(ASAN_TOOLS)/lib:$(ASAN_R)/lib \
	  NOT_CRAN=true Rscript -e '$(ASAN_R_CHILDREN) $(TOOLS_TESTTHAT_RUN)' \
	  > $(ASAN_TOOLS)/test.log 2>&1 || { tail -n 80 $(ASAN_TOOLS)/test.log; exit 1; }
	@tail -n 3 $(ASAN_TOOLS)/test.log
	$(FINISHED)

fuzz-build: deps-r deps-embed deps-fastq deps-clang
	@mkdir -p $(BUILD)
	cmake -S fuzz -B $(BUILD)/fuzz -DCMAKE_CXX_COMPILER=clang++ \
	  > $(BUILD)/cmake-fuzz.log 2>&1 || { cat $(BUILD)/cmake-fuzz.log; exit 1; }
	$(SUBMAKE) cmake --build $(BUILD)/fuzz

# Each fuzz target over its committed corpus (fuzz/corpus/<target>/) and a
# short seeded run, the targets side by side on the cores; new inputs go to a
# scratch directory, the corpus stays.
FUZZ_CORPUS_ONE := rm -rf $(BUILD)/fuzz/scratch/$$0 && mkdir -p $(BUILD)/fuzz/scratch/$$0 $(BUILD)/fuzz/artifacts \
  && $(FUZZ_ENV) $(BUILD)/fuzz/$$0 -seed=1 -runs=$(FUZZ_CORPUS_RUNS) -timeout=20 \
    -artifact_prefix=$(BUILD)/fuzz/artifacts/$$0- $(BUILD)/fuzz/scratch/$$0 fuzz/corpus/$$0 \
    > $(BUILD)/fuzz/$$0.log 2>&1 && echo "fuzz corpus run: $$0" \
  || { echo "fuzz corpus run failed: $$0"; tail -n 60 $(BUILD)/fuzz/$$0.log; exit 255; }
fuzz-corpus: fuzz-build
	@printf '%s\n' $(FUZZ_TARGETS) | xargs -P $(CORES) -n 1 bash -c '$(FUZZ_CORPUS_ONE)'
	$(FINISHED)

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
valgrind: deps-valgrind deps-rtest install
	R_LIBS=$(LIB) NOT_CRAN=true R --vanilla -d "valgrind --error-exitcode=1 --track-origins=yes \
	  --suppressions=$(CURDIR)/tools/valgrind.supp" -e '$(TESTTHAT_RUN)' \
	  > $(BUILD)/valgrind.log 2>&1 || { tail -n 80 $(BUILD)/valgrind.log; exit 1; }
	@grep -E 'ERROR SUMMARY|\[ FAIL' $(BUILD)/valgrind.log

# The parts that take longest come first, so that `make -j` starts them first.
test: tools-test-asan test-asan-r test-asan fuzz-corpus check tools-check test-tsan test-cpp test-core \
  test-r tools-test
	@echo "all tests passed"

clean:
	rm -rf $(BUILD) $(LIB) src/*.o src/*/*.o src/*/*/*.o src/*.d src/*/*.d src/*/*/*.d src/*.so
