/*
 * Checks the table of open files, in which a number from 1 to 255 stands for one open file. A file
 * gets in by open with a number chosen by the caller, or by FileOpen, which takes the lowest free
 * one. The kind given at the open then decides which reads and writes are allowed. The table is
 * shared, so numbers stay taken until they are closed.
 */
#include "fileutil/open_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/failure_numbers.h"
#include "file_services_fixture.h"
#include "fileutil/file_open.h"
#include "support/access_guard.h"

namespace quandrel::fileutil {
namespace {

namespace fs = std::filesystem;
using quandrel::testing::PermissionsEnforced;
using quandrel::testing::readFile;
using quandrel::testing::writeFile;
using testing::failureOf;

constexpr int32_t kBadFileMode = 54;

class OpenFilesTest : public testing::FileServicesTest {
  protected:
    // FileOpen picks the number itself and takes the name as a variable, hence the local copy of
    // the path.
    int16_t openByKeyword(const std::string& path, const char* keyword) {
        Variant name(path);
        return FileOpen(name, Variant(""), Variant(keyword)).toInteger();
    }

    std::vector<std::string> allLines(int16_t number) {
        std::vector<std::string> lines;
        // The loop tests whether there is a line, not whether it has text, so an empty line is
        // collected and only the end of the file stops it.
        while (std::optional<std::string> line = openFiles().readLine(number))
            lines.push_back(*line);
        return lines;
    }

    // This is the table FileOpen fills too, so files opened by keyword can be closed and tested
    // through it.
    OpenFiles& files = openFiles();
};

TEST_F(OpenFilesTest, TheLowestFreeNumberIsTakenAndReusedAfterAClose) {
    writeFile(dir / "a.txt", "a");
    EXPECT_EQ(openByKeyword(at("a.txt"), "INPUT"), 1);
    EXPECT_EQ(openByKeyword(at("a.txt"), "INPUT"), 2);
    EXPECT_EQ(openByKeyword(at("a.txt"), "INPUT"), 3);
    // With 1 and 3 still taken, the next open gets 2 and the one after that 4.
    files.close(2);
    EXPECT_FALSE(files.isOpen(2));
    EXPECT_EQ(openByKeyword(at("a.txt"), "INPUT"), 2);
    EXPECT_EQ(openByKeyword(at("a.txt"), "INPUT"), 4);
    files.close(1);
    files.close(1);  // a number that is not open is left alone
    // Closing 1 twice does no harm, and 1 is then the lowest free number although 2, 3 and 4 are
    // in use.
    EXPECT_EQ(files.lowestFree(), 1);
}

TEST_F(OpenFilesTest, TwoHundredFiftyFiveFilesAreOpenAndTheNextOpenThrowsBeforeAnyQuestion) {
    writeFile(dir / "a.bin", "");
    // An assertion that stops the test is used here, because after one wrong number all later ones
    // would be off as well.
    for (int16_t expected = 1; expected <= 255; ++expected)
        ASSERT_EQ(openByKeyword(at("a.bin"), "INPUT-BINARY"), expected);
    // No dialog or box: the full table is the caller's failure, not the user's.
    EXPECT_EQ(failureOf([&] { openByKeyword(at("missing.txt"), "INPUT"); }),
              failures::kTooManyFiles);
    EXPECT_EQ(failureOf([&] { files.lowestFree(); }), failures::kTooManyFiles);
    // One free place in the middle of a full table is enough for the next open to succeed.
    files.close(200);
    EXPECT_EQ(openByKeyword(at("a.bin"), "INPUT-BINARY"), 200);
}

TEST_F(OpenFilesTest, LinesEndInCrLfLfOrCrAndTheLastNeedsNoLineEnd) {
    writeFile(dir / "lines.txt", "een\r\ntwee\ndrie\rvier\r\n\r\nlaatste");
    files.open(1, at("lines.txt"), OpenKind::SequentialInput);
    // The two line ends after "vier" give one empty line, and "laatste" counts although nothing
    // ends it.
    EXPECT_EQ(allLines(1),
              (std::vector<std::string>{"een", "twee", "drie", "vier", "", "laatste"}));
    // Reading on after the end keeps giving no value and does not fail.
    EXPECT_EQ(files.readLine(1), std::nullopt);

    writeFile(dir / "ends.txt", "a\r\n");
    files.open(2, at("ends.txt"), OpenKind::SequentialInputShared);
    // A line end at the very end closes the last line and does not start an empty one.
    EXPECT_EQ(allLines(2), (std::vector<std::string>{"a"}));

    writeFile(dir / "empty.txt", "");
    files.open(3, at("empty.txt"), OpenKind::SequentialInput);
    EXPECT_EQ(files.readLine(3), std::nullopt);
}

TEST_F(OpenFilesTest, ACrLfAcrossTheReadChunkIsOneLineEnd) {
    // The first read takes 64 KiB, so its last byte is the CR of a CR LF.
    const std::string first(64 * 1024 - 1, 'x');
    // 65535 times "x" and the CR fill the 65536 bytes of the first read, and the LF opens the
    // second. Taken apart they would give an empty line between the two expected ones.
    writeFile(dir / "long.txt", first + "\r\nnext\r\n");
    files.open(1, at("long.txt"), OpenKind::SequentialInput);
    EXPECT_EQ(allLines(1), (std::vector<std::string>{first, "next"}));
}

TEST_F(OpenFilesTest, TheRestOfAnInputFileFollowsTheLinesRead) {
    writeFile(dir / "a.txt", "kop\r\nrest\r\nvan het bestand");
    files.open(1, at("a.txt"), OpenKind::SequentialInput);
    EXPECT_EQ(files.readLine(1), "kop");
    // The rest starts right after the line end of the last line read and keeps its own line ends
    // as they are. At the end of the file it is an empty string, where readLine gives no value.
    EXPECT_EQ(files.readRest(1), "rest\r\nvan het bestand");
    EXPECT_EQ(files.readRest(1), "");
}

TEST_F(OpenFilesTest, OutputEmptiesAndAppendWritesAtTheEnd) {
    writeFile(dir / "out.txt", "old content");
    files.open(1, at("out.txt"), OpenKind::SequentialOutput);
    files.write(1, "new");
    files.close(1);
    // Nothing of the longer old content is left, and write adds no line end of its own.
    EXPECT_EQ(readFile(dir / "out.txt"), "new");

    files.open(1, at("out.txt"), OpenKind::Append);
    files.write(1, " and more");
    files.close(1);
    EXPECT_EQ(readFile(dir / "out.txt"), "new and more");

    files.open(1, at("created.txt"), OpenKind::Append);
    files.close(1);
    EXPECT_TRUE(fs::exists(dir / "created.txt"));
}

TEST_F(OpenFilesTest, BinaryFilesAreReadAndWrittenAtAnyPosition) {
    writeFile(dir / "a.bin", std::string("abc\0def", 7));
    files.open(1, at("a.bin"), OpenKind::Binary);
    EXPECT_EQ(files.length(1), 7);
    // Positions count from zero, and the NUL at position 3 is an ordinary byte. The expected text
    // needs its length, as a literal would stop at the NUL.
    EXPECT_EQ(files.readAt(1, 2, 3), std::string("c\0d", 3));
    EXPECT_EQ(files.readAt(1, 5, 10), "ef");  // fewer at the end
    files.writeAt(1, 9, "XY");                // past the end: the gap is zeros
    files.writeAt(1, 0, "A");
    // The file had 7 bytes. Writing two at position 9 fills 7 and 8 with zeros and makes the
    // length 11, and the write at 0 replaces a byte without adding any.
    EXPECT_EQ(files.length(1), 11);
    files.close(1);
    EXPECT_EQ(readFile(dir / "a.bin"), std::string("Abc\0def\0\0XY", 11));

    files.open(1, at("new.bin"), OpenKind::BinaryReadOnlyShared);  // created when missing
    EXPECT_EQ(files.length(1), 0);
    files.open(2, at("w.bin"), OpenKind::BinaryWriteOnly);
    files.writeAt(2, 0, "w");
    files.close(2);
    EXPECT_EQ(readFile(dir / "w.bin"), "w");
}

TEST_F(OpenFilesTest, AnOperationTheOpenDoesNotAllowIsABadFileMode) {
    writeFile(dir / "a.txt", "a");
    files.open(1, at("a.txt"), OpenKind::SequentialInput);
    files.open(2, at("b.txt"), OpenKind::SequentialOutput);
    files.open(3, at("c.bin"), OpenKind::Binary);
    files.open(4, at("d.bin"), OpenKind::BinaryWriteOnly);
    files.open(5, at("a.txt"), OpenKind::BinaryReadOnlyShared);
    // Reading and writing in sequence and reading and writing at a position are kept apart: a
    // sequential file refuses readAt, and a binary one refuses readLine and write. Within each
    // group the direction of the open counts as well.
    EXPECT_EQ(failureOf([&] { files.write(1, "x"); }), kBadFileMode);
    EXPECT_EQ(failureOf([&] { files.readLine(2); }), kBadFileMode);
    EXPECT_EQ(failureOf([&] { files.readLine(3); }), kBadFileMode);
    EXPECT_EQ(failureOf([&] { files.write(3, "x"); }), kBadFileMode);
    EXPECT_EQ(failureOf([&] { files.readAt(1, 0, 1); }), kBadFileMode);
    EXPECT_EQ(failureOf([&] { files.readAt(4, 0, 1); }), kBadFileMode);
    EXPECT_EQ(failureOf([&] { files.writeAt(5, 0, "x"); }), kBadFileMode);
    // Numbers 1 and 5 both stand for this file, and neither refused write may have changed it.
    EXPECT_EQ(readFile(dir / "a.txt"), "a");
}

TEST_F(OpenFilesTest, NumbersAndNamesThatCannotBeUsed) {
    writeFile(dir / "a.txt", "a");
    // 0 and 256 lie just outside the range of numbers and fail as a bad name does.
    EXPECT_EQ(failureOf([&] { files.open(0, at("a.txt"), OpenKind::SequentialInput); }),
              failures::kBadFileName);
    EXPECT_EQ(failureOf([&] { files.open(256, at("a.txt"), OpenKind::SequentialInput); }),
              failures::kBadFileName);
    EXPECT_EQ(failureOf([&] { files.open(1, "", OpenKind::Binary); }), failures::kBadFileName);
    // The system's open call ends a name at the first NUL, so without a test of its own this would
    // open "a" and leave out the rest.
    EXPECT_EQ(
        failureOf([&] { files.open(1, at("a") + std::string(1, '\0') + "b", OpenKind::Binary); }),
        failures::kBadFileName);
    files.open(1, at("a.txt"), OpenKind::SequentialInput);
    // A number in use is refused, whatever file is asked for, so a caller has to close it first.
    EXPECT_EQ(failureOf([&] { files.open(1, at("a.txt"), OpenKind::SequentialInput); }),
              failures::kFileAlreadyOpen);
    // A read or a length needs an open number and fails without one, whereas close lets such a
    // number pass.
    EXPECT_EQ(failureOf([&] { files.readLine(7); }), failures::kBadFileName);
    EXPECT_EQ(failureOf([&] { files.length(7); }), failures::kBadFileName);
}

TEST_F(OpenFilesTest, AMissingFileAMissingDirectoryAndADirectoryFailApart) {
    fs::create_directory(dir / "sub");
    struct Case {
        std::string path;
        OpenKind kind;
        int32_t failure;
    };
    // The cases separate a missing file from a missing directory above it, and both from a
    // directory that stands where a file is wanted.
    const Case cases[] = {
        {at("missing.txt"), OpenKind::SequentialInput, failures::kFileNotFound},
        {at("missing.txt"), OpenKind::SequentialInputShared, failures::kFileNotFound},
        {at("nodir/a.txt"), OpenKind::SequentialInput, failures::kPathNotFound},
        {at("nodir/a.txt"), OpenKind::SequentialOutput, failures::kPathNotFound},
        {at("nodir/a.bin"), OpenKind::Binary, failures::kPathNotFound},
        {at("sub"), OpenKind::SequentialInput, failures::kPathFileAccess},
        {at("sub"), OpenKind::Binary, failures::kPathFileAccess},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureOf([&] { files.open(1, c.path, c.kind); }), c.failure) << c.path;
        // A failed open must leave its number free. The next case relies on that, as it uses
        // number 1 again.
        EXPECT_FALSE(files.isOpen(1)) << c.path;
    }
}

TEST_F(OpenFilesTest, ABinaryOpenOfAFileThatMayOnlyBeReadFallsBackToReading) {
    writeFile(dir / "ro.bin", "alleen lezen");
    fs::permissions(dir / "ro.bin", fs::perms::owner_read);
    PermissionsEnforced enforced;
    files.open(1, at("ro.bin"), OpenKind::Binary);
    // Asking for more than the file holds gives its 12 bytes and no failure.
    EXPECT_EQ(files.readAt(1, 0, 100), "alleen lezen");
    // The kind does allow writing, so the failure is the one for access and not the one for a bad
    // mode.
    EXPECT_EQ(failureOf([&] { files.writeAt(1, 0, "x"); }), failures::kPathFileAccess);
}

}  // namespace
}  // namespace quandrel::fileutil
