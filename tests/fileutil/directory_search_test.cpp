/*
 * Runs findEntries and DirectorySearch against a real scratch directory and compares the names
 * they give, in order, or the failure number they raise. The fixture fills the directory with
 * plain, hidden, read-only, directory and symlink entries, and its helpers turn short patterns
 * into absolute ones. The first tests check one-shot listings; the later ones follow the state of
 * a search object, where first() starts a search and next() hands out the remaining names until it
 * answers the empty string. The last test uses the shared object, whose state outlives a call
 * until it is reset.
 */
#include "fileutil/directory_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "support/access_guard.h"
#include "support/failure_of.h"
#include "support/files.h"

namespace quandrel::fileutil {
namespace {

namespace fs = std::filesystem;
using quandrel::testing::PermissionsEnforced;
using quandrel::testing::ScratchDir;
using quandrel::testing::writeFile;
using Names = std::vector<std::string>;

using quandrel::testing::failureOf;

// A directory with every kind of entry the mask tells apart.
class DirectorySearchTest : public ::testing::Test {
  protected:
    DirectorySearchTest() {
        // Each file holds its own name. The mixed-case extensions test matching without regard to
        // case, and README has no dot, so "*.*" must accept it too.
        for (const char* name : {"a.xml", "B.XML", "c.Xml", "notes.txt", "README", ".hidden.xml"})
            writeFile(dir / name, name);
        writeFile(dir / "readonly.xml", "r");
        fs::permissions(dir / "readonly.xml", fs::perms::owner_read | fs::perms::group_read);
        fs::create_directory(dir / "sub");
        fs::create_directory(dir / ".git");
        // A link to a directory is expected among the directories, a link to a file among the
        // files.
        fs::create_directory_symlink(dir / "sub", dir / "sublink");
        fs::create_symlink(dir / "a.xml", dir / "alink.xml");
        // The target "gone" is not created, so following this link fails; the entry must still be
        // listed as a file.
        fs::create_symlink(dir / "gone", dir / "broken.xml");
    }

    // Joining an empty pattern leaves a path that ends in a separator. That is a different case
    // from passing an empty string to findEntries.
    std::string in(std::string_view pattern) const { return (dir.path() / pattern).string(); }
    Names found(std::string_view pattern, int32_t mask) const {
        return findEntries(in(pattern), mask).names;
    }

    ScratchDir dir;
};

TEST_F(DirectorySearchTest, TheMaskSelectsKindsOfEntries) {
    // The comparison includes the order, which ignores case: "alink.xml" comes before "B.XML",
    // although 'B' has the lower character code.
    const Names files = {"a.xml", "alink.xml", "B.XML",  "broken.xml",
                         "c.Xml", "notes.txt", "README", "readonly.xml"};
    Names withHidden = {".hidden.xml"};
    withHidden.insert(withHidden.end(), files.begin(), files.end());
    // The directory bit adds to the files instead of replacing them. "." and ".." appear without
    // the hidden bit, but ".git" needs both bits.
    const Names withDirectories = {".",      "..",           "a.xml", "alink.xml",
                                   "B.XML",  "broken.xml",   "c.Xml", "notes.txt",
                                   "README", "readonly.xml", "sub",   "sublink"};
    const Names everything = {".",         "..",           ".git",       ".hidden.xml", "a.xml",
                              "alink.xml", "B.XML",        "broken.xml", "c.Xml",       "notes.txt",
                              "README",    "readonly.xml", "sub",        "sublink"};
    struct Case {
        const char* pattern;
        int32_t mask;
        Names expected;
    };
    // Wildcard rows ignore case, while a name without wildcards must match exactly. "?" stands for
    // one character, so "?.xml" takes "B.XML" but not "alink.xml".
    const Case cases[] = {
        {"*", attribute::kNormal, files},
        {"*", attribute::kSystem, files},
        {"*", attribute::kVolume, files},
        {"*", attribute::kHidden, withHidden},
        {"*", attribute::kDirectory, withDirectories},
        {"*", attribute::kDirectory | attribute::kHidden, everything},
        {"", attribute::kDirectory, withDirectories},  // the pattern ends in "/"
        {"*.*", attribute::kNormal, files},
        {"*.XML",
         attribute::kNormal,
         {"a.xml", "alink.xml", "B.XML", "broken.xml", "c.Xml", "readonly.xml"}},
        {"?.xml", attribute::kNormal, {"a.xml", "B.XML", "c.Xml"}},
        {"*.xml",
         attribute::kHidden,
         {".hidden.xml", "a.xml", "alink.xml", "B.XML", "broken.xml", "c.Xml", "readonly.xml"}},
        {"s*", attribute::kNormal, {}},
        {"s*", attribute::kDirectory, {"sub", "sublink"}},
        {"a.xml", attribute::kNormal, {"a.xml"}},
        {"A.XML", attribute::kNormal, {}},  // without wildcards: exactly that entry
        {"sub", attribute::kNormal, {}},
        {"sub", attribute::kDirectory, {"sub"}},
        {"sublink", attribute::kDirectory, {"sublink"}},
        {".", attribute::kDirectory, {"."}},
        {".hidden.xml", attribute::kNormal, {}},
        {".hidden.xml", attribute::kHidden, {".hidden.xml"}},
        {".git", attribute::kDirectory, {}},
        {".git", attribute::kDirectory | attribute::kHidden, {".git"}},
        {"missing", attribute::kDirectory | attribute::kHidden, {}},
        {"*.pdf", attribute::kDirectory | attribute::kHidden, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(found(c.pattern, c.mask), c.expected) << c.pattern << " mask " << c.mask;
}

TEST_F(DirectorySearchTest, TheNamesComeWithTheirDirectory) {
    const Entries entries = findEntries(in("*.txt"), attribute::kNormal);
    EXPECT_EQ(entries.names, Names{"notes.txt"});
    // Compares the identity of the files, not their paths, so the test does not depend on how the
    // directory is spelled.
    EXPECT_TRUE(fs::equivalent(entries.directory / entries.names[0], dir / "notes.txt"));

    // The current directory belongs to the whole process, so it is put back right after the search
    // that needs it.
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    const Entries relative = findEntries("no*", attribute::kNormal);
    fs::current_path(previous);
    EXPECT_EQ(relative.names, Names{"notes.txt"});
    EXPECT_EQ(relative.directory, fs::path("."));
}

TEST_F(DirectorySearchTest, TheEmptyPatternSelectsNothing) {
    // Calls findEntries directly, because found("") would pass the scratch directory with a
    // trailing separator and list it.
    EXPECT_EQ(findEntries("", attribute::kDirectory | attribute::kHidden).names, Names{});
}

TEST_F(DirectorySearchTest, FailuresCarryThePlatformsNumbers) {
    // 300 characters exceed the usual limit of 255 for one name, so the name is bad whether or not
    // a wildcard follows it.
    const std::string longName(300, 'x');
    // The explicit length 3 keeps the null character in the pattern; without it the string would
    // end after "a".
    EXPECT_EQ(failureOf([&] { found(std::string("a\0b", 3), 0); }), failures::kBadFileName);
    EXPECT_EQ(failureOf([&] { found(longName, 0); }), failures::kBadFileName);
    EXPECT_EQ(failureOf([&] { found(longName + "*", 0); }), failures::kBadFileName);
    // A missing directory in front of the last part is a failure, whereas a missing last part, as
    // in the mask table, gives an empty list.
    EXPECT_EQ(failureOf([&] { found("missing/*", 0); }), failures::kPathNotFound);
    EXPECT_EQ(failureOf([&] { found("missing/", 0); }), failures::kPathNotFound);
    EXPECT_EQ(failureOf([&] { found("a.xml/*", 0); }), failures::kPathNotFound);
}

TEST_F(DirectorySearchTest, ADirectoryThatMayNotBeReadIsAnAccessFailure) {
    fs::create_directory(dir / "closed");
    writeFile(dir / "closed" / "x.xml", "x");
    fs::permissions(dir / "closed", fs::perms::none);
    {
        // The guard lives in its own block, so it is gone before the permissions are restored.
        PermissionsEnforced enforced;
        EXPECT_EQ(failureOf([&] { found("closed/*", 0); }), failures::kPathFileAccess);
    }
    // Deleting x.xml needs write and search permission on its directory, so the owner gets them
    // back.
    fs::permissions(dir / "closed", fs::perms::owner_all);
}

TEST_F(DirectorySearchTest, ASearchHandsOutItsNamesOneByOne) {
    DirectorySearch search;
    EXPECT_EQ(search.next(), "");  // before any search
    EXPECT_EQ(search.first(in("?.xml"), attribute::kNormal), "a.xml");
    EXPECT_EQ(search.pattern(), in("?.xml"));
    EXPECT_EQ(search.mask(), attribute::kNormal);
    EXPECT_EQ(search.next(), "B.XML");
    EXPECT_EQ(search.next(), "c.Xml");
    // The end is stable: further calls keep answering the empty string and do not start over.
    EXPECT_EQ(search.next(), "");
    EXPECT_EQ(search.next(), "");

    EXPECT_EQ(search.first(in("s*"), attribute::kDirectory), "sub");
    // "sublink" is still waiting from the search before. A new search without matches must drop
    // it, or the next() below would return it.
    EXPECT_EQ(search.first(in("*.pdf"), attribute::kNormal), "");
    EXPECT_EQ(search.next(), "");
}

TEST_F(DirectorySearchTest, AFailedSearchHoldsNothing) {
    DirectorySearch search;
    EXPECT_EQ(search.first(in("*"), attribute::kNormal), "a.xml");
    EXPECT_EQ(failureOf([&] { search.first(in("missing/*"), attribute::kNormal); }),
              failures::kPathNotFound);
    // The failed search has already replaced the pattern, and the names left over from "*" are
    // gone as well.
    EXPECT_EQ(search.pattern(), in("missing/*"));
    EXPECT_EQ(search.next(), "");
}

TEST(SharedDirectorySearch, IsOnePerThreadAndCanBeReset) {
    ScratchDir dir;
    writeFile(dir / "one.xml", "1");
    writeFile(dir / "two.xml", "2");
    // Leaves "two.xml" waiting, so the empty answer after the reset shows that the pending name
    // was dropped.
    EXPECT_EQ(directorySearch().first((dir / "*").string(), 0), "one.xml");
    EXPECT_EQ(&directorySearch(), &directorySearch());
    resetDirectorySearch();
    EXPECT_EQ(directorySearch().next(), "");
    EXPECT_EQ(directorySearch().pattern(), "");
}

}  // namespace
}  // namespace quandrel::fileutil
