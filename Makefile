# The two set-up commands of the README: `make run` and `make test`.
# Both install what is missing (as root), configure, build, then start or test.

BUILD    ?= build
BUILD2   ?= build2
STRESS_RUNS ?= 5
SANBUILD ?= build-san
FUZZBUILD ?= build-fuzz
JOBS     ?= $(shell nproc)
FUZZ_SECONDS ?= 480
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps configure build run test stress sanitize fuzz bench clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVEX_WERROR=ON

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/tolvex

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The whole suite STRESS_RUNS times, each beside a second copy of it built in BUILD2, both
# with twice as many parallel tests as cores: every test that fails even once is named.
stress: build
	cmake -S . -B $(BUILD2) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVEX_WERROR=ON
	cmake --build $(BUILD2) -j $(JOBS)
	@scripts/stress.sh $(BUILD) $(BUILD2) $(STRESS_RUNS)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake -S . -B $(SANBUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DTOLVEX_SANITIZE=ON -DTOLVEX_WERROR=ON
	cmake --build $(SANBUILD) -j $(JOBS)
	cd $(SANBUILD) && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 900

# Every libFuzzer target from its seed corpus, sharing FUZZ_SECONDS between them.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZBUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVEX_FUZZ=ON
	cmake --build $(FUZZBUILD) -j $(JOBS)
	@scripts/run-fuzzers.sh $(FUZZBUILD) $(FUZZ_SECONDS)

bench: build
	@scripts/run-bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD2) $(SANBUILD) $(FUZZBUILD)
