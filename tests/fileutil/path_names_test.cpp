/*
 * Checks the splitting of full names, the making of missing directories and the names of temporary
 * files. The splitting works on text alone and needs no fixture. MkPath and TempFileName touch the
 * disk, so their tests run in a scratch directory, with each question to the user queued as an
 * expected box. MkPath answers 0 when it made the directory and -1 otherwise.
 */
#include "fileutil/path_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "common/failure_numbers.h"
#include "file_services_fixture.h"
#include "fileutil/make_path.h"
#include "fileutil/temp_file.h"

namespace quandrel::fileutil {
namespace {

namespace fs = std::filesystem;
namespace box = platform::box;
using quandrel::testing::readFile;

const std::string kCreateTitle = "Pad bestaat niet. Dit pad aanmaken?";

TEST(PathNamesTest, StripLeftToKeepsWhatFollowsTheLastDelimiter) {
    struct Case {
        std::string text, delimiter;
        bool skipFirst;
        std::string result;
    };
    // The result starts one character after the start of the last delimiter, however long the
    // delimiter is. In "abcab" the last "ab" is at position 3, so the result starts at 4 and is
    // "b". An empty delimiter gives an empty result.
    const Case cases[] = {
        {"/dir/file.txt", "/", false, "file.txt"},
        {"file.txt", "/", false, "file.txt"},
        {"file.txt", "/", true, "ile.txt"},  // no delimiter: whole, less its first character
        {"/dir/", "/", false, ""},
        {"/", "/", true, ""},
        {"", "/", true, ""},
        {"/map/été.txt", "/", false, "été.txt"},
        {"été", "/", true, "té"},     // a character is a whole UTF-8 sequence
        {"abcab", "ab", false, "b"},  // one character into the last occurrence
        {"a.b", "", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StripLeftTo(Variant(c.text), Variant(c.delimiter), c.skipFirst), c.result)
            << c.text << " " << c.delimiter << " " << c.skipFirst;
    }
}

TEST(PathNamesTest, StripRightToKeepsUpToAndIncludingTheLastDelimiter) {
    struct Case {
        std::string text, delimiter;
        bool skipLast;
        std::string result;
    };
    // With skipLast the last character is dropped before the search, which makes a path climb one
    // level: "/a/b/" becomes "/a/b", and its last "/" leaves "/a/". Without a delimiter in the
    // text nothing is kept.
    const Case cases[] = {
        {"/a/b/file.txt", "/", false, "/a/b/"},
        {"/a/b/", "/", false, "/a/b/"},
        {"/a/b/", "/", true, "/a/"},
        {"file.txt", "/", false, ""},
        {"/", "/", true, ""},
        {"", "/", true, ""},
        {"/map/é", "/", true, "/map/"},
        {"a/b", "ab", false, ""},
        {"a/b", "", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StripRightTo(Variant(c.text), Variant(c.delimiter), c.skipLast), c.result)
            << c.text << " " << c.delimiter << " " << c.skipLast;
    }
}

TEST(PathNamesTest, FileAndDirectoryPartsOfAFullName) {
    EXPECT_EQ(FileFromFullFilename(Variant("/dir/file.txt")), "file.txt");
    EXPECT_EQ(FileFromFullFilename(Variant("file.txt")), "file.txt");
    EXPECT_EQ(FileFromFullFilename(Variant("/dir/")), "");
    EXPECT_EQ(DirFromFullFilename(Variant("/dir/file.txt")), "/dir/");
    // The last character is left out of the search, so a name that ends in "/" gives the directory
    // above it. A full file name gives its own directory.
    EXPECT_EQ(DirFromFullFilename(Variant("/dir/")), "/");
    EXPECT_EQ(DirFromFullFilename(Variant("file.txt")), "");
    // Null is a failure for the caller here, not an empty name.
    EXPECT_EQ(testing::failureOf([] { FileFromFullFilename(Variant::null()); }),
              failures::kInvalidUseOfNull);
}

class MkPathTest : public testing::FileServicesTest {};

TEST_F(MkPathTest, OneQuestionWithJAndTheDirectoryIsMadeWithItsNameAsGiven) {
    boxes().expect(at("NewDir") + "/", box::kOkCancel, kCreateTitle, box::kAnswerOk);
    // Only the directory part is made, "x.txt" just marks where it ends. The answer 0 means that
    // the directory was created.
    EXPECT_EQ(MkPath(Variant(at("NewDir/x.txt")), Variant("J"), false), 0);
    EXPECT_TRUE(fs::is_directory(dir / "NewDir"));
    // The name must keep its capitals. This can only be tested where the file system tells the two
    // spellings apart.
    EXPECT_FALSE(fs::exists(dir / "Newdir"));
    EXPECT_EQ(logText(), "");
}

TEST_F(MkPathTest, LowerCaseJAndOtherAnswersAskNothing) {
    // Just the capital "J" asks for a question. With any expected box absent, these two calls must
    // create the directory without showing one.
    EXPECT_EQ(MkPath(Variant(at("een/x.txt")), Variant("j"), false), 0);
    EXPECT_EQ(MkPath(Variant(at("twee/x.txt")), Variant(""), false), 0);
    EXPECT_TRUE(fs::is_directory(dir / "een"));
    EXPECT_TRUE(fs::is_directory(dir / "twee"));
}

TEST_F(MkPathTest, TwoMissingLevelsAskForTheDeeperFirstThenForTheParent) {
    const std::string deeper = at("a") + "/b/";
    // The questions go from the deepest level up, but the making has to go from the top down,
    // since a directory needs its parent. So nothing is created until the last question is
    // answered.
    boxes().expect(deeper, box::kOkCancel, kCreateTitle, box::kAnswerOk);
    boxes().expect(at("a") + "/", box::kOkCancel, kCreateTitle, box::kAnswerOk);
    EXPECT_EQ(MkPath(Variant(deeper + "x.txt"), Variant("J"), false), 0);
    EXPECT_TRUE(fs::is_directory(deeper));
}

TEST_F(MkPathTest, CancelOnTheParentsQuestionCreatesNothing) {
    const std::string deeper = at("a") + "/b/";
    boxes().expect(deeper, box::kOkCancel, kCreateTitle, box::kAnswerOk);
    boxes().expect(at("a") + "/", box::kOkCancel, kCreateTitle, box::kAnswerCancel);
    EXPECT_EQ(MkPath(Variant(deeper + "x.txt"), Variant("J"), false), -1);
    // OK for the deeper level alone must not leave anything behind once its parent is refused.
    EXPECT_FALSE(fs::exists(dir / "a"));

    // Cancel at the first question ends the call, so no question about the parent follows.
    boxes().expect(deeper, box::kOkCancel, kCreateTitle, box::kAnswerCancel);
    EXPECT_EQ(MkPath(Variant(deeper + "x.txt"), Variant("J"), false), -1);
    EXPECT_FALSE(fs::exists(dir / "a"));
}

TEST_F(MkPathTest, WithMinstensEenByteADirectoryPathGivesItsParent) {
    // With true the last character is dropped before the directory part is taken:
    // ".../ouder/kind/" becomes ".../ouder/kind", whose directory is ".../ouder/".
    EXPECT_EQ(MkPath(Variant(at("ouder") + "/kind/"), Variant("j"), true), 0);
    EXPECT_TRUE(fs::is_directory(dir / "ouder"));
    EXPECT_FALSE(fs::exists(dir / "ouder" / "kind"));
}

TEST_F(MkPathTest, WhatCannotBeMadeAnswersMinusOne) {
    const fs::path relative = "quandrel-mkpath-test-data";
    // The question comes before the test for a directory above.
    boxes().expect(relative.string() + "/", box::kOkCancel, kCreateTitle, box::kAnswerOk);
    // The relative path has a single level and so names no directory above it, which makes the
    // call fail even after OK.
    EXPECT_EQ(MkPath(Variant(relative.string() + "/x.txt"), Variant("J"), false), -1);
    EXPECT_FALSE(fs::exists(relative));

    EXPECT_EQ(MkPath(Variant("/x.txt"), Variant("j"), false), -1);     // the root
    EXPECT_EQ(MkPath(Variant("x.txt"), Variant("j"), false), -1);      // no directory at all
    // A directory that is already there gives -1 as well, so the answer does not tell it from a
    // failure.
    EXPECT_EQ(MkPath(Variant(at("x.txt")), Variant("j"), false), -1);  // exists already
    quandrel::testing::writeFile(dir / "file", "");
    // An ordinary file stands where a directory would have to be, so nothing can be made below it.
    EXPECT_EQ(MkPath(Variant(at("file/sub/x.txt")), Variant("j"), false), -1);
    // Null in place of the answer fails before anything is created.
    EXPECT_EQ(MkPath(Variant(at("nieuw/x.txt")), Variant::null(), false), -1);
    EXPECT_FALSE(fs::exists(dir / "nieuw"));
}

TEST_F(MkPathTest, MeldingLogsTheLevelThatWasAskedForOnly) {
    const std::string deeper = at("a") + "/b/";
    EXPECT_EQ(MkPath(Variant(deeper + "x.txt"), Variant("j"), false, true), 0);
    // The level "a/" was made as well, but the log has one line only, for the full directory.
    EXPECT_EQ(logText(), "Directory aangemaakt:" + deeper + "\r\n");
}

class TempFileNameTest : public testing::FileServicesTest {
  protected:
    // The directory for temporary files comes from TMPDIR, so it is pointed at the scratch
    // directory. The old value is copied, because setenv may make the pointer from getenv invalid.
    TempFileNameTest() {
        if (const char* old = std::getenv("TMPDIR"))
            saved_ = old;
        ::setenv("TMPDIR", dir.path().c_str(), 1);
    }
    ~TempFileNameTest() override {
        // The environment belongs to the whole process, so later tests need the old state back. An
        // unset variable is removed again and not set to an empty string.
        if (saved_)
            ::setenv("TMPDIR", saved_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    static std::string beforeFirstNul(const std::string& text) {
        // The name is filled up with NULs to a fixed length. Without a NUL the whole text comes
        // back, since find then gives npos.
        return text.substr(0, text.find('\0'));
    }

  private:
    std::optional<std::string> saved_;
};

TEST_F(TempFileNameTest, ANewEmptyFileOfThreePrefixCharactersAndFourHexDigits) {
    const std::string first = TempFileName(Variant("abcdef"));
    ASSERT_EQ(first.size(), kTempNameLength);
    const std::string name = beforeFirstNul(first);
    EXPECT_EQ(first.substr(name.size()), std::string(kTempNameLength - name.size(), '\0'));
    // Of the prefix "abcdef" only "abc" is used, and the hex digits are capitals.
    EXPECT_TRUE(std::regex_match(name, std::regex(".*/abc[0-9A-F]{4}\\.tmp")));
    EXPECT_EQ(fs::path(name).parent_path(), dir.path());
    EXPECT_EQ(readFile(name), "");

    const std::string second = beforeFirstNul(TempFileName(Variant("abcdef")));
    // The first file still exists, so the same prefix has to lead to another name.
    EXPECT_NE(second, name);
    EXPECT_TRUE(fs::is_regular_file(second));

    const std::string shortPrefix = beforeFirstNul(TempFileName(Variant("x")));
    // A prefix shorter than three characters is used as it is, with nothing put in its place.
    EXPECT_TRUE(std::regex_match(fs::path(shortPrefix).filename().string(),
                                 std::regex("x[0-9A-F]{4}\\.tmp")));
    // Characters count as characters; one that Windows-1252 lacks becomes "?".
    const std::string beyond = beforeFirstNul(TempFileName(Variant("é€ĳxyz")));
    EXPECT_TRUE(fs::path(beyond).filename().string().starts_with("é€?"));
    // The length is counted in characters, but size() gives bytes: é takes two and € three, which
    // is 1 + 2 more than their count. The "?" takes one.
    EXPECT_EQ(TempFileName(Variant("é€ĳxyz")).size(), kTempNameLength + 3);  // bytes: é and €
}

TEST_F(TempFileNameTest, NoFileGivesTwoHundredSixtyNuls) {
    const std::string nuls(kTempNameLength, '\0');
    // Cut to three characters the prefix is "../", which would lead out of the directory.
    EXPECT_EQ(TempFileName(Variant("../a")), nuls);  // would name a file elsewhere
    ::setenv("TMPDIR", at("missing").c_str(), 1);
    EXPECT_EQ(TempFileName(Variant("abc")), nuls);
    // Neither failed call may leave a file behind in the scratch directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 0);
}

}  // namespace
}  // namespace quandrel::fileutil
