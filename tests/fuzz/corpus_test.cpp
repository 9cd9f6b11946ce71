// The fuzz targets over their seed corpus, over every input a fuzzer found failing
// (regressions/), and over the hostile corpus. A target aborts on what does not hold, which
// fails the test; the inputs run are listed in its output.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "fuzz_targets.h"
#include "support/files.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

int runAll(const std::string& target, void (*run)(std::string_view)) {
    const fs::path source(QUANDREL_SOURCE_DIR);
    int inputs = 0;
    for (const fs::path& directory :
         {source / "tests/fuzz/corpus" / target, source / "tests/fuzz/regressions" / target,
          source / "tests/hostile/corpus"}) {
        if (!fs::is_directory(directory))
            continue;
        for (const auto& entry : fs::directory_iterator(directory)) {
            if (!entry.is_regular_file())
                continue;
            std::cout << target << ": " << entry.path().lexically_relative(source).string()
                      << std::endl;
            run(readFile(entry.path()));
            ++inputs;
        }
    }
    return inputs;
}

TEST(FuzzCorpus, ElementWalk) {
    EXPECT_GT(runAll("element_walk", &fuzz::walkElements), 0);
}

TEST(FuzzCorpus, Intake) {
    EXPECT_GT(runAll("intake", &fuzz::takeInFile), 0);
}

}  // namespace
}  // namespace quandrel::testing
