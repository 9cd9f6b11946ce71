// A source is read whole, in pieces, at every length around a piece's end: its length and hash
// on the first read, the same bytes in order each time it is read again.
#include "xmlimport/source_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "xmlimport/intake_journal.h"

namespace quandrel::xmlimport {
namespace {

using quandrel::testing::ScratchDir;
using quandrel::testing::writeFile;

TEST(SourceFile, IsReadWholeAtEveryLengthAroundAPiece) {
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, kReadPiece - 1, kReadPiece,
                                     kReadPiece + 1, 2 * kReadPiece, 2 * kReadPiece + 1}) {
        SCOPED_TRACE(length);
        const ScratchDir scratch;
        const std::filesystem::path file = scratch.path() / "bron.xml";
        std::string bytes(length, 'a');
        for (std::size_t i = 0; i < length; i += 4093)
            bytes[i] = static_cast<char>('b' + i % 23);
        writeFile(file, bytes);

        const SourceFile source = readSourceFile(file.string());
        EXPECT_EQ(source.size, length);
        EXPECT_EQ(source.hash, xxh3of(bytes));
        EXPECT_EQ(lengthAndHashOf(source.descriptor->get()),
                  (std::pair<uint64_t, uint64_t>{length, xxh3of(bytes)}));

        std::string again;
        std::vector<std::size_t> pieces;
        EXPECT_EQ(readAgain(source,
                            [&](std::string_view piece) {
                                pieces.push_back(piece.size());
                                again += piece;
                            }),
                  length);
        EXPECT_EQ(again, bytes);
        // Full pieces, the last one short of full, and no empty one.
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_GT(pieces[i], 0u);
            if (i + 1 < pieces.size()) {
                EXPECT_EQ(pieces[i], kReadPiece);
            }
        }
        EXPECT_NO_THROW(readAgainUnchanged(source, [](std::string_view) {}));
        EXPECT_EQ(readHead(source), bytes.substr(0, kReadPiece));
    }
}

}  // namespace
}  // namespace quandrel::xmlimport
