// The text the store walks: the bytes as they came, which decoded as walkTextOf says are the
// text of the bytes decoded whole, also where a piece ends inside a character or a declaration;
// a source changed since it was read is read anew; nothing is left in the directory; pages let go
// are read again; a large text's cached pages far behind the walk leave the page cache.
#include "xmlimport/walk_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "dbase/engine_failures.h"
#include "support/files.h"
#include "xmlimport/end_tag_finder.h"
#include "xmlimport/file_text.h"
#include "xmlimport/utf16_text.h"

namespace quandrel::xmlimport {
namespace {

using quandrel::testing::cachedPagesOf;
using quandrel::testing::inMemoryFileSystem;
using quandrel::testing::ScratchDir;
using quandrel::testing::utf16File;
using quandrel::testing::writeFile;

const std::string kDeclared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
const std::string kEuro = "\xE2\x82\xAC";
const std::string kGrin = "\xF0\x9F\x98\x80";

// `head`, then filler up to `at` bytes before the end of the first piece, then `tail`.
std::string around(const std::string& head, std::size_t at, const std::string& tail) {
    return head + std::string(kReadPiece - head.size() - at, 'a') + tail;
}

// The walked text as the store would take it in one value.
std::string decodedWhole(const WalkText& walkText) {
    WalkDecoding decoding(walkText.decodesFrom());
    return std::string(decoding.value(walkText.text()));
}

// A UTF-16 file whose first piece of units ends between a pair's halves, names and values
// beyond ASCII before and after.
std::string utf16AcrossPieces(bool bigEndian) {
    std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><Caf\u00E9><N>";
    text += std::u16string(kUtf16Piece / 2 - 1 - text.size(), u'\u00E9');
    text += u"\U0001F600\u20AC</N><N>" + std::u16string(kUtf16Piece / 2, u'\u4E2D') +
            u"</N></Caf\u00E9>";
    return utf16File(text, bigEndian);
}

std::filesystem::path entryIn(const std::filesystem::path& directory) {
    return std::filesystem::directory_iterator(directory)->path();
}

TEST(WalkText, IsTheTextOfTheBytesDecodedWhole) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"ASCII", "<B/>"},
        {"Windows-1252", "<?xml?><N>caf\xE9 \x80</N>"},
        {"declared UTF-8", kDeclared + "<N>caf\xC3\xA9</N>"},
        {"UTF-8 mark", "\xEF\xBB\xBF<N>caf\xC3\xA9</N>"},
        {"UTF-8 mark, not UTF-8", "\xEF\xBB\xBF<N>caf\xE9</N>"},
        {"UTF-16", utf16File(u"<N>caf\u00E9</N>", false)},
        {"a euro sign across the first piece's end", around(kDeclared, 1, kEuro + "<B/>")},
        {"a euro sign's last byte after it", around(kDeclared, 2, kEuro + "<B/>")},
        {"a four-byte character across it", around(kDeclared, 2, kGrin + "<B/>")},
        {"a marked text with one across it", around("\xEF\xBB\xBF", 1, kGrin + "x")},
        {"a character cut off at the end", around(kDeclared, 1, kEuro.substr(0, 2))},
        {"declared UTF-8, a Windows-1252 byte in the second piece",
         around(kDeclared, 0, "caf\xE9 " + kEuro)},
        {"marked, a Windows-1252 byte in the second piece", around("\xEF\xBB\xBF", 0, "caf\xE9")},
        {"Windows-1252 across the first piece's end", around("<?xml?>", 1, "\xE9\x80\xE9")},
        {"a declaration that ends after the first piece",
         around("<?xml version=\"1.0\"", 0, " encoding=\"UTF-8\"?>caf\xC3\xA9")},
        {"a declaration that does not end", around("<?xml ", 0, "encoding=\"UTF-8\" \xC3\xA9")},
        {"three pieces", around(kDeclared, 5, std::string(2 * kReadPiece, 'b') + kEuro)},
        {"UTF-16, a pair across the first piece's end", utf16AcrossPieces(false)},
        {"UTF-16 big-endian, a pair across the first piece's end", utf16AcrossPieces(true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScratchDir scratch;
        const std::filesystem::path file = scratch.path() / "bron.xml";
        writeFile(file, c.bytes);
        const std::filesystem::path beside = scratch.path() / "verwerkt";
        std::filesystem::create_directory(beside);
        const SourceFile source = readSourceFile(file.string());
        const std::unique_ptr<Descriptor> copy = unnamedCopyOf(source, beside.string());
        // The unnamed file leaves no name behind.
        EXPECT_TRUE(std::filesystem::is_empty(beside));
        WalkText walkText = walkTextOf(copy->get(), source.size, beside.string());
        EXPECT_TRUE(std::filesystem::is_empty(beside)) << "nor does a UTF-16 file's UTF-8";
        const std::string decoded = decodeFileText(std::string(c.bytes));
        EXPECT_TRUE(decodedWhole(walkText) == decoded);
        // Only UTF-16 is decoded ahead; other bytes are walked as they came, after a UTF-8 mark.
        if (c.bytes.starts_with("\xFF\xFE") || c.bytes.starts_with("\xFE\xFF"))
            EXPECT_TRUE(walkText.text() == decoded);
        else if (walkText.decodesFrom() == WalkDecoding::From::Utf8)
            EXPECT_TRUE(walkText.text() == c.bytes ||
                        "\xEF\xBB\xBF" + std::string(walkText.text()) == c.bytes);
        else
            EXPECT_EQ(walkText.text(), c.bytes);
        // Pages let go are read again as they were.
        walkText.passed(WalkText::kReleaseSpan);
        EXPECT_TRUE(decodedWhole(walkText) == decoded);
    }
}

// A damaged UTF-16 file larger than a piece is refused as a whole decoding would refuse it: by
// the byte of its half surrogate and its line and column, counted in its UTF-8 before it; the
// UTF-8 written leaves no name behind.
TEST(WalkText, ADamagedUtf16FileIsRefusedByTheLineAndColumnOfItsFault) {
    const std::u16string record = u"<N>\u00E9\U0001F600</N>\r\n";
    const std::u16string last = u"<N>\u20AC\xDE00</N>";  // a low half as its fifth character
    std::u16string text = u"<?xml version=\"1.0\"?>\r\n<B>";
    std::size_t records = 0;
    for (; text.size() < kUtf16Piece; ++records)
        text += record;
    text += last;
    const std::size_t faultAt = text.size() - last.size() + 4;
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const std::string bytes = utf16File(text, bigEndian);
        const ScratchDir scratch;
        const std::filesystem::path file = scratch.path() / "bron.xml";
        writeFile(file, bytes);
        const SourceFile source = readSourceFile(file.string());
        const std::unique_ptr<Descriptor> copy = unnamedCopyOf(source, scratch.path().string());
        std::optional<FailureRecord> refusal;
        try {
            walkTextOf(copy->get(), source.size, scratch.path().string());
        } catch (const Failure& failure) {
            refusal = failure.record();
        }
        ASSERT_TRUE(refusal);
        const std::string whole = [&] {
            try {
                decodeFileText(std::string(bytes));
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.record().line, refusal->line);
                EXPECT_EQ(failure.record().column, refusal->column);
                return failure.record().description;
            }
            return std::string();
        }();
        EXPECT_EQ(refusal->description, whole);
        EXPECT_NE(refusal->description.find(" op byte " + std::to_string(2 + 2 * faultAt) + " "),
                  std::string::npos)
            << refusal->description;
        // The declaration's line, then the first record's (after the top element), then one for
        // each record after it and the last.
        EXPECT_EQ(refusal->line, int64_t(records + 2));
        EXPECT_EQ(refusal->column, 5);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()),
                                std::filesystem::directory_iterator()),
                  1)
            << "only the source";
    }
}

TEST(WalkText, ASourceChangedSinceItWasReadIsReadAnew) {
    // Smaller than a piece and larger, of the same length and longer.
    const std::string large = around("<B>", 0, "</B>");
    const std::pair<std::string, std::string> cases[] = {
        {"<B>1</B>", "<B>2</B>"},
        {"<B>1</B>", "<B>22</B>"},
        {large, "<C>" + large.substr(3)},
        {large, large + " "},
    };
    for (const auto& [read, newer] : cases) {
        SCOPED_TRACE(newer.substr(0, 8) + " of " + std::to_string(newer.size()));
        const ScratchDir scratch;
        const std::filesystem::path file = scratch.path() / "bron.xml";
        writeFile(file, read);
        const SourceFile source = readSourceFile(file.string());
        writeFile(file, newer);  // in place: the same inode, which the source holds open
        EXPECT_THROW(unnamedCopyOf(source, scratch.path().string()),
                     dbase::failures::TransactionRetry);
        EXPECT_EQ(entryIn(scratch.path()), file);
    }
}

TEST(WalkText, AMissingDirectoryFailsAsTheFileSystemDoes) {
    const ScratchDir scratch;
    const std::filesystem::path file = scratch.path() / "bron.xml";
    writeFile(file, "<B>1</B>");
    try {
        unnamedCopyOf(readSourceFile(file.string()), (scratch.path() / "geen").string());
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), failures::kPathNotFound);
    }
}

// Bytes that are not all there (a file cut short meanwhile) are never mapped: a mapping beyond
// the end of a file fails at its first touch.
TEST(WalkText, BytesOfAnotherLengthAreReadAnew) {
    const ScratchDir scratch;
    const std::filesystem::path file = scratch.path() / "bron.xml";
    writeFile(file, "<B>1</B>");
    const SourceFile source = readSourceFile(file.string());
    const std::unique_ptr<Descriptor> copy = unnamedCopyOf(source, scratch.path().string());
    const std::string beside = scratch.path().string();
    EXPECT_EQ(walkTextOf(copy->get(), source.size, beside).text(), "<B>1</B>");
    EXPECT_THROW(walkTextOf(copy->get(), source.size + 1, beside),
                 dbase::failures::TransactionRetry);
    ASSERT_EQ(::ftruncate(copy->get(), 4), 0);
    EXPECT_THROW(walkTextOf(copy->get(), source.size, beside), dbase::failures::TransactionRetry);
}

// A text too large for an end-tag index is walked once, forward: told where the store is, it lets
// the file's cached pages go up to kReleaseSpan bytes before that place (once it is that far past
// the pages let go before), and its bytes read as they were. A text that may be indexed, or a
// place outside the text, lets none go.
TEST(WalkText, ALargeTextLetsTheCachedPagesFarBehindTheWalkGo) {
    const ScratchDir scratch;
    if (inMemoryFileSystem(scratch.path()))
        GTEST_SKIP() << "the page cache of a file in memory is the file";
    const std::size_t span = WalkText::kReleaseSpan;
    const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const struct {
        const char* what;
        std::size_t size;
        std::size_t at;  // where the store is, from the start of the text
        std::size_t firstKept;
    } cases[] = {
        {"large, far into it", EndTagFinder::kLargestIndexed + 3 * span, 4 * span + 100, 3 * span},
        {"large, at its end", EndTagFinder::kLargestIndexed + span, 5 * span, 4 * span},
        {"large, not yet two spans in", EndTagFinder::kLargestIndexed + span, 2 * span - 1, 0},
        {"large, beyond its end", EndTagFinder::kLargestIndexed + span, 5 * span + 1, 0},
        {"as large as may be indexed", EndTagFinder::kLargestIndexed, 4 * span, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes(c.size, 'a');
        for (std::size_t at = 0; at < c.size; at += pageSize)
            bytes[at] = static_cast<char>('A' + at / pageSize % 26);
        const std::filesystem::path file = scratch.path() / "kopie.xml";
        writeFile(file, bytes);
        const Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(::fsync(fd.get()), 0);  // clean pages: only those may leave the cache
        WalkText walkText = walkTextOf(fd.get(), c.size, scratch.path().string());
        const std::string_view text = walkText.text();
        ASSERT_TRUE(text == bytes);  // every page touched, and mapped
        walkText.doneBefore(text.data() + c.at);
        const std::vector<bool> cached = cachedPagesOf(file);
        const std::size_t firstKept = c.firstKept / pageSize;
        EXPECT_EQ(std::count(cached.begin(), cached.begin() + firstKept, true), 0);
        EXPECT_EQ(std::count(cached.begin() + firstKept, cached.end(), false), 0);
        EXPECT_TRUE(walkText.text() == bytes);
        std::filesystem::remove(file);
    }
}

}  // namespace
}  // namespace quandrel::xmlimport
