// A file larger than 4 GiB, stored whole: its rows, a Windows-1252 value beyond 4 GiB decoded,
// its copy byte for byte as long. It needs about three times its size of disk (the source, its
// copy and its text), so it runs only when QUANDREL_TEST_LARGE_FILE is set; the benchmark shows
// the memory such a file takes (docs/performance.md).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/import_fixture.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

class LargeFile : public ImportTest {};

TEST_F(LargeFile, AFileBeyondFourGibibytesIsStoredWhole) {
    if (!std::getenv("QUANDREL_TEST_LARGE_FILE"))
        GTEST_SKIP() << "set QUANDREL_TEST_LARGE_FILE to store a file of 4.3 GB";
    // Records between blanks that the walk passes over, so that the file is large and its rows
    // are few.
    constexpr uint64_t kFourGibibytes = uint64_t{1} << 32;
    const std::string blanks(1 << 20, ' ');
    const std::string record = "<Polis><Nr>1</Nr></Polis>";
    const fs::path source = received / "groot.xml";
    uint64_t records = 0;
    {
        std::ofstream out(source, std::ios::binary);
        out << "<?xml version=\"1.0\"?><B><CONTRACT>";
        while (static_cast<uint64_t>(out.tellp()) < kFourGibibytes + (uint64_t{64} << 20)) {
            out << record << blanks;
            ++records;
        }
        out << "<Polis><Nr>caf\xE9</Nr></Polis></CONTRACT></B>";
        ASSERT_TRUE(out.good());
    }
    const uintmax_t size = fs::file_size(source);
    expectStored(source.string());
    ASSERT_TRUE(lees(source.string()));
    EXPECT_EQ(query("SELECT COUNT(*) FROM \"Polis\""), (Rows{{std::to_string(records + 1)}}));
    EXPECT_EQ(query("SELECT \"Nr\" FROM \"Polis\" ORDER BY \"Id\" DESC LIMIT 1"),
              (Rows{{"caf\xC3\xA9"}}));
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(fs::file_size(processedPathOf("groot.xml")), size);
}

}  // namespace
}  // namespace quandrel::testing
