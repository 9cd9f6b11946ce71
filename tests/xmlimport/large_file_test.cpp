// A file larger than 4 GiB, stored whole: its rows, a Windows-1252 value beyond 4 GiB decoded,
// its copy byte for byte as long. It needs about three times its size of disk (the source, its
// copy and its text), so it runs only when QUANDREL_TEST_LARGE_FILE is set; the benchmark shows
// the memory such a file takes (docs/performance.md). A file of 100 MiB, too large for an end-tag
// index, is stored whole while its copy's pages far behind the walk leave the page cache.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/files.h"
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

TEST_F(LargeFile, ALargeCopysPagesFarBehindTheWalkLeaveThePageCache) {
    if (inMemoryFileSystem(received))
        GTEST_SKIP() << "the page cache of a file in memory is the file";
    constexpr std::size_t kMebibyte = std::size_t{1} << 20;
    const std::string blanks(kMebibyte, ' ');
    const fs::path source = received / "groot.xml";
    uint64_t records = 0;
    {
        std::ofstream out(source, std::ios::binary);
        out << "<?xml version=\"1.0\"?><B><CONTRACT>";
        for (; records < 100; ++records)
            out << "<Polis><Nr>" << records << "</Nr></Polis>" << blanks;
        out << "</CONTRACT></B>";
        ASSERT_TRUE(out.good());
    }
    expectStored(source.string());
    ASSERT_TRUE(lees(source.string()));
    EXPECT_EQ(query("SELECT COUNT(*), MAX(CAST(\"Nr\" AS INTEGER)) FROM \"Polis\""),
              (Rows{{"100", "99"}}));
    // From 16 MiB to 48 MiB: beyond what reading the first names again brings back.
    const std::vector<bool> cached = cachedPagesOf(processedPathOf("groot.xml"));
    const std::size_t pagesPerMebibyte =
        kMebibyte / static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    ASSERT_GT(cached.size(), 48 * pagesPerMebibyte);
    EXPECT_EQ(std::count(cached.begin() + 16 * pagesPerMebibyte,
                         cached.begin() + 48 * pagesPerMebibyte, true),
              0);
}

}  // namespace
}  // namespace quandrel::testing
