# Developer entry points. `make demo` and `make test` install whatever is
# missing first (Debian packages, as root or through sudo), so both work on a
# fresh machine; the package goes into the project-local library .lib/.

SHELL := /bin/bash
LIB := $(CURDIR)/.lib
BUILD := $(CURDIR)/build
RSCRIPT := R_LIBS=$(LIB) Rscript
DEB_PACKAGES := r-base-dev r-cran-rcpp r-cran-bh r-cran-testthat r-cran-rinside \
  googletest cmake make g++
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps install demo test test-r test-cpp check bench clean

# Install the Debian packages that are not there yet (quick when none is missing).
deps:
	@missing=$$(for p in $(DEB_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null \
	  | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

# Strict warnings for our own code, through R's own toolchain. Rcpp's and
# Boost's headers go in as system headers so that only our code is judged.
$(BUILD)/Makevars.strict: | deps
	@mkdir -p $(BUILD)
	@inc=$$(Rscript -e 'p <- c(system.file("include", package = "Rcpp"), system.file("include", package = "BH")); cat(sprintf("-isystem %s", p[nzchar(p)]))'); \
	{ echo "CPPFLAGS = $$inc"; \
	  echo "CXX17FLAGS = -g -O2 -Wall -Wextra -pedantic -Werror"; } > $@

install: deps $(BUILD)/Makevars.strict
	@mkdir -p $(LIB)
	R_MAKEVARS_USER=$(BUILD)/Makevars.strict R CMD INSTALL --preclean --no-test-load \
	  --library=$(LIB) . > $(BUILD)/install.log 2>&1 || { cat $(BUILD)/install.log; exit 1; }
	@echo "installed Korvanix into $(LIB)"

demo: install
	$(RSCRIPT) examples/demo.R

test-r: install
	NOT_CRAN=true $(RSCRIPT) -e 'testthat::test_dir("tests/testthat", package = "Korvanix", load_package = "installed", reporter = testthat::ProgressReporter$$new(show_praise = FALSE), stop_on_failure = TRUE)'

test-cpp: install
	cmake -S tests/cpp -B $(BUILD)/cpp -DKORVANIX_LIB_DIR=$(LIB) > $(BUILD)/cmake.log 2>&1 || { cat $(BUILD)/cmake.log; exit 1; }
	cmake --build $(BUILD)/cpp -j$$(nproc)
	cd $(BUILD)/cpp && ctest --output-on-failure

# R CMD check of the built tarball, as CRAN runs it (its remote look-ups off).
check: install
	rm -rf $(BUILD)/check && mkdir -p $(BUILD)/check
	cd $(BUILD)/check && R CMD build --no-manual $(CURDIR) > build.log 2>&1 || { cat build.log; exit 1; }
	cd $(BUILD)/check && _R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_FUTURE_FILE_TIMESTAMPS_=false \
	  R_LIBS=$(LIB) R CMD check --as-cran --no-manual Korvanix_*.tar.gz > check.log 2>&1; \
	  status=$$?; tail -n 30 check.log; \
	  if [ $$status -ne 0 ] || grep -qE '^Status:.*(ERROR|WARNING)' check.log; then \
	    cat Korvanix.Rcheck/00check.log; exit 1; fi

# Benchmark against the peers (not part of `make test`): installs stringdist
# and edlib when missing, then prints the table and updates bench/README.md.
BENCH_PACKAGES := r-cran-stringdist libedlib-dev pkg-config
bench: install
	@missing=$$(for p in $(BENCH_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null \
	  | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi
	$(RSCRIPT) bench/bench.R

test: test-r test-cpp check
	@echo "all tests passed"

clean:
	rm -rf $(BUILD) $(LIB) src/*/*.o src/*.so
