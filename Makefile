# The two commands of the README.
#   make demo  builds the package, its tools and the benchmarks and runs the main job
#   make test  builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs the tests
# The demo's build leaves the tests and the replays of the fuzz inputs out:
# make test builds them, with the sanitizers, in its own folder.
BUILD ?= build
TEST_BUILD ?= build-test
JOBS ?= $(shell nproc)

.PHONY: all deps demo test build clean

all: demo

deps:
	@./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREN_TESTS=OFF
	cmake --build $(BUILD) -j$(JOBS)

demo: build
	./scripts/demo.sh $(BUILD)

test: deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTAVREN_SANITIZE=ON -DTAVREN_BENCH=OFF
	cmake --build $(TEST_BUILD) -j$(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j$(JOBS) --timeout 600

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
