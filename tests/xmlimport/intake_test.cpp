// The file intake: where a file may come from, what happens to it on disk, how its bytes are
// read, and that a failure never loses the file or leaves half of it in the database.
#include <gtest/gtest.h>

#include "common/failure_numbers.h"
#include "dbase/registry.h"
#include "support/access_guard.h"
#include "support/import_fixture.h"
#include "xmlimport/import_failure.h"
#include "xmlimport/lees_xml.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPolis =
    "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>1</Nr></Polis></CONTRACT></B>";
const std::u16string kPolis16 =
    u"<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>1</Nr></Polis></CONTRACT></B>";

class Intake : public EngineImportTest {
  protected:
    // The key of the first Main row stored after a file whose Main row was rolled back: the
    // server's autonumber passes over the number that row took, SQLite's numbers it again.
    std::string mainIdAfterARolledBackRow() const {
        return GetParam() == Engine::Postgres ? "2" : "1";
    }
};

TEST_P(Intake, RefusesAFileOutsideAReceivedDirectory) {
    writeFile(scratch / "elders.xml", kPolis);
    boxes().expect("Bestand staat in een niet bekende directory", 16,
                   "Plaats bestand niet correct");
    EXPECT_FALSE(lees((scratch / "elders.xml").string()));
    EXPECT_FALSE(xmlimport::XMLFout());
    EXPECT_TRUE(fs::exists(scratch / "elders.xml"));
    // "Ontvangen" with a capital is not the received directory.
    fs::create_directories(scratch / "Ontvangen");
    writeFile(scratch / "Ontvangen" / "a.xml", kPolis);
    boxes().expect("Bestand staat in een niet bekende directory", 16,
                   "Plaats bestand niet correct");
    EXPECT_FALSE(lees((scratch / "Ontvangen" / "a.xml").string()));
    EXPECT_TRUE(table("Main").empty());
}

TEST_P(Intake, ReplacesEveryReceivedInTheProcessedPath) {
    EXPECT_EQ(xmlimport::processedPathOf("/a/ontvangen/b/ontvangen-1.xml"),
              "/a/verwerkt/b/verwerkt-1.xml");
    fs::create_directories(received / "sub");
    fs::create_directories(processed / "sub");
    writeFile(received / "sub" / "ontvangen-1.xml", kPolis);
    const std::string path = (received / "sub" / "ontvangen-1.xml").string();
    expectStored(path);
    ASSERT_TRUE(lees(path));
    EXPECT_EQ(readFile(processed / "sub" / "verwerkt-1.xml"), kPolis);
}

TEST_P(Intake, FilesWithNothingToStoreAreStillMovedAndReported) {
    for (const std::string& bytes :
         {std::string(), std::string("<?xml version=\"1.0\"?><B><ANDERS>x</ANDERS></B>")}) {
        const std::string path = receive("niets.xml", bytes);
        expectStored(path);
        EXPECT_TRUE(lees(path));
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(readFile(processedPathOf("niets.xml")), bytes);
    }
    EXPECT_TRUE(table("Main").empty());
}

TEST_P(Intake, HeadNamesAreComparedUpperCased) {
    const std::string path = receive("a.xml",
                                     "<?xml?><B><contract><Polis><Nr>1</Nr></Polis></contract>"
                                     "<Pakket><Doos><Nr>2</Nr></Doos></Pakket></B>");
    expectStored(path);
    ASSERT_TRUE(lees(path));
    EXPECT_EQ(table("Main"), (Rows{{"1", "CONTRACT"}, {"2", "PAKKET"}}));
    EXPECT_EQ(table("Doos"), (Rows{{"1", "1", "Doos", "PAKKET", "2"}}));
}

TEST_P(Intake, WithoutADeclarationTheFirstStartTagIsPassedOver) {
    // The search starts at the second character: <B> is passed over and CONTRACT is taken for
    // the top element, whose children are not head elements.
    const std::string path =
        receive("a.xml", "<B><CONTRACT><Polis><Nr>1</Nr></Polis></CONTRACT></B>");
    expectStored(path);
    ASSERT_TRUE(lees(path));
    EXPECT_TRUE(table("Main").empty());
}

TEST_P(Intake, ADeclarationWithoutAnElementFailsInTheExtraction) {
    const std::string path = receive("a.xml", "<?xml version=\"1.0\"?>");
    boxes().expect("5 - " + failures::describe(5), 0, "GetXML: Foutje ?xml version=\"1.0\"?");
    expectAbandoned();
    EXPECT_FALSE(lees(path));
    EXPECT_TRUE(fs::exists(path));
}

TEST_P(Intake, AMissingFileOrProcessedDirectoryKeepsEverything) {
    const std::string missing = (received / "weg.xml").string();
    expectRefused(failures::kFileNotFound, failures::describe(failures::kFileNotFound), missing);
    EXPECT_FALSE(lees(missing));
    EXPECT_TRUE(xmlimport::XMLFout());

    fs::create_directories(received / "sub");
    writeFile(received / "sub" / "a.xml", kPolis);
    const std::string path = (received / "sub" / "a.xml").string();
    expectRefused(failures::kPathNotFound, failures::describe(failures::kPathNotFound), path);
    EXPECT_FALSE(lees(path));
    EXPECT_EQ(readFile(path), kPolis);
    EXPECT_TRUE(table("Main").empty());
}

TEST_P(Intake, AFailedFileDoesNotHinderTheNext) {
    const std::string bad =
        receive("a.xml", "<?xml?><B><CONTRACT><Polis><Nr></Nr></Polis></CONTRACT></B>");
    const std::string good = receive("b.xml", kPolis);
    boxes().expect("3315 - " + failures::describe(3315) + " (Polis.Nr)", 0,
                   "StoreXML: Foutje CONTRACT ");
    expectAbandoned();
    expectStored(good);
    EXPECT_FALSE(lees(bad));
    EXPECT_TRUE(xmlimport::XMLFout());
    EXPECT_TRUE(lees(good));
    EXPECT_FALSE(xmlimport::XMLFout());
    EXPECT_EQ(table("Polis"), (Rows{{"1", mainIdAfterARolledBackRow(), "Polis", "CONTRACT", "1"}}));
    EXPECT_TRUE(fs::exists(bad));
    // The processed directory holds copies of stored files only.
    EXPECT_FALSE(fs::exists(processedPathOf("a.xml")));
    EXPECT_TRUE(fs::exists(processedPathOf("b.xml")));
}

// A row refused after many others were written, where an engine sends rows in batches and finds
// the refusal later: the box names the element whose store wrote the row and the field, as a
// refusal at the row itself would, and nothing of the file stays.
TEST_P(Intake, ARowRefusedAmongManyIsToldByTheLevelThatWroteIt) {
    auto polis = [](int number, const std::string& naam) {
        return "<Polis><Nr>" + std::to_string(number) + "</Nr><Persoon><Naam>" + naam +
               "</Naam></Persoon></Polis>";
    };
    // `count` records, the one at `refusedAt` with the refused `naam`.
    auto many = [&](int count, int refusedAt, const std::string& naam = "") {
        std::string records;
        for (int i = 1; i <= count; ++i)
            records += polis(i, i == refusedAt ? naam : "Jansen");
        return records;
    };
    const std::string tooLong(256, 'x');  // one character more than the field holds
    const std::string empty = "3315 - " + failures::describe(3315) + " (Persoon.Naam)";
    const struct {
        const char* name;
        std::string records;
        std::string box;
    } cases[] = {
        // Found when a later batch goes, while the head level writes a Polis row.
        {"midden.xml", many(1500, 700), empty},
        // The same for a text longer than its field, followed by texts at its size.
        {"te-lang.xml", many(1500, 700, tooLong) + many(3, 1, tooLong.substr(1)),
         std::to_string(failures::kFieldTooSmall) + " - " +
             failures::describe(failures::kFieldTooSmall) + " (Persoon.Naam)"},
        // The file's last row: found when the tree's store ends.
        {"laatste.xml", many(3, 3), empty},
        // Followed by a new element, whose table is made before any row is written again.
        {"voor-nieuwe-tabel.xml", many(2, 2) + "<Zending><Code>Z</Code></Zending>", empty},
        // Another row refused after it, where an engine sends the first refused row's table
        // ahead of the later one's: the first refused is the one told.
        {"eerste-van-twee.xml", many(150, 100) + "<Zending><Code></Code></Zending>" + many(150, 0),
         empty},
    };
    // The tables and fields the cases use exist, so that only the rows differ.
    const std::string first =
        receive("eerst.xml", "<?xml?><B><CONTRACT>" + polis(1, "Jansen") +
                                 "<Zending><Code>Z</Code></Zending>" + "</CONTRACT></B>");
    expectStored(first);
    ASSERT_TRUE(lees(first));
    const Rows before = snapshot();
    for (const auto& c : cases) {
        boxes().expect(c.box, 0, "StoreXML: Foutje Persoon ");
        expectAbandoned();
        const std::string path =
            receive(c.name, "<?xml?><B><CONTRACT>" + c.records + "</CONTRACT></B>");
        EXPECT_FALSE(lees(path)) << c.name;
        EXPECT_TRUE(xmlimport::XMLFout()) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name << ": nothing of the file stays";
        EXPECT_TRUE(fs::exists(path)) << c.name;
    }
}

// A file ended by a field that cannot be made, after many rows that an engine may still be
// storing: it is rolled back whole, and the next file is stored.
TEST_P(Intake, AFileEndedAfterManyRowsLeavesNothingAndTheNextIsStored) {
    std::string records;
    for (int i = 1; i <= 300; ++i)
        records +=
            "<Polis><Nr>" + std::to_string(i) + "</Nr><Persoon><Naam>J</Naam></Persoon></Polis>";
    const std::string first =
        receive("eerst.xml",
                "<?xml?><B><CONTRACT><Polis><Nr>0</Nr><Persoon><Naam>J</Naam></Persoon>"
                "</Polis></CONTRACT></B>");
    expectStored(first);
    ASSERT_TRUE(lees(first));
    const Rows before = snapshot();
    boxes().expect("3125 - " + failures::describe(failures::kInvalidName) +
                       " ('N?r': een naam is niet leeg en bevat geen stuurtekens)",
                   16, "Polis:N\x01r");
    expectAbandoned();
    const std::string ended =
        receive("afgebroken.xml", "<?xml?><B><CONTRACT>" + records +
                                      "<Polis><N\x01r>2</N\x01r></Polis></CONTRACT></B>");
    EXPECT_FALSE(lees(ended));
    EXPECT_EQ(snapshot(), before);
    const std::string next =
        receive("daarna.xml", "<?xml?><B><CONTRACT>" + records + "</CONTRACT></B>");
    expectStored(next);
    EXPECT_TRUE(lees(next));
    EXPECT_EQ(query("SELECT count(*) FROM \"Polis\"").at(0).at(0), "301");
}

TEST_P(Intake, AFixedFileProcessedAgainGivesTheRowsOfOneCleanRun) {
    const std::string path =
        receive("a.xml",
                "<?xml?><B><CONTRACT><Polis><Nr>1</Nr></Polis><Polis><Nr></Nr></Polis>"
                "</CONTRACT></B>");
    boxes().expect("3315 - " + failures::describe(3315) + " (Polis.Nr)", 0,
                   "StoreXML: Foutje CONTRACT ");
    expectAbandoned();
    EXPECT_FALSE(lees(path));
    writeFile(path, kPolis);
    expectStored(path);
    EXPECT_TRUE(lees(path));
    EXPECT_EQ(table("Main"), (Rows{{mainIdAfterARolledBackRow(), "CONTRACT"}}));
    EXPECT_EQ(table("Polis"), (Rows{{"1", mainIdAfterARolledBackRow(), "Polis", "CONTRACT", "1"}}));
}

TEST_P(Intake, AFileArrivingAgainShorterReplacesItsCopy) {
    const std::string longer = kPolis + std::string(1000, ' ');
    std::string path = receive("a.xml", longer);
    expectStored(path);
    ASSERT_TRUE(lees(path));
    path = receive("a.xml", kPolis);
    expectStored(path);
    ASSERT_TRUE(lees(path));
    EXPECT_EQ(readFile(processedPathOf("a.xml")), kPolis);
    EXPECT_EQ(table("Polis").size(), 2u);
}

TEST_P(Intake, TextIsStoredAsUtf8WhateverTheFileIsWrittenIn) {
    const struct {
        std::string file;
        std::string bytes;
    } cases[] = {
        {"utf8.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><B><CONTRACT><P><N>caf\xC3\xA9</N>"
         "</P></CONTRACT></B>"},
        {"bom.xml",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?><B><CONTRACT><P><N>caf\xC3\xA9</N></P>"
         "</CONTRACT></B>"},
        {"ansi.xml", "<?xml version=\"1.0\"?><B><CONTRACT><P><N>caf\xE9</N></P></CONTRACT></B>"},
        // Declared UTF-8 but not valid UTF-8: the bytes are Windows-1252 after all.
        {"vals.xml",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><B><CONTRACT><P><N>caf\xE9</N>"
         "</P></CONTRACT></B>"},
    };
    for (const auto& c : cases) {
        const std::string path = receive(c.file, c.bytes);
        expectStored(path);
        ASSERT_TRUE(lees(path)) << c.file;
        EXPECT_EQ(readFile(processedPathOf(c.file)), c.bytes) << "the copy is byte for byte";
    }
    EXPECT_EQ(query("SELECT DISTINCT \"N\", length(\"N\") FROM \"P\""),
              (Rows{{"caf\xC3\xA9", "4"}}));
}

TEST_P(Intake, Utf16AndLooselyDeclaredUtf8FilesAreStoredAsTheirText) {
    // é, € and a character outside the BMP (a surrogate pair in UTF-16).
    const std::u16string value = u"caf\u00E9 \u20AC \U0001F600";
    const std::string valueUtf8 = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
    const std::u16string document =
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<B><CONTRACT><P><N>" + value +
        u"</N></P></CONTRACT></B>";
    const std::string utf8Body = "<B><CONTRACT><P><N>" + valueUtf8 + "</N></P></CONTRACT></B>";
    const struct {
        std::string file;
        std::string bytes;
    } cases[] = {
        {"utf16le.xml", utf16File(document, false)},
        {"utf16be.xml", utf16File(document, true)},
        {"utf16-blanks.xml", utf16File(u"\r\n " + document, false)},
        {"utf8.xml", "<?xml version=\"1.0\" encoding=\"UTF8\"?>" + utf8Body},
        {"utf8-lower.xml", "<?xml version=\"1.0\" encoding='utf8'?>\n" + utf8Body},
        // The blanks do not hide the declaration, and the top element is still the first "<"
        // after its "?>".
        {"blanks.xml", " \t\r\n<?xml version=\"1.0\" encoding=\"Utf8\"?>\r\n" + utf8Body},
    };
    for (const auto& c : cases) {
        const std::string path = receive(c.file, c.bytes);
        expectStored(path);
        ASSERT_TRUE(lees(path)) << c.file;
        EXPECT_FALSE(fs::exists(path)) << c.file;
        EXPECT_EQ(readFile(processedPathOf(c.file)), c.bytes) << c.file << ": byte for byte";
    }
    Rows main;
    Rows p;
    for (int id = 1; id <= 6; ++id) {
        main.push_back({std::to_string(id), "CONTRACT"});
        p.push_back({std::to_string(id), std::to_string(id), "P", "CONTRACT", valueUtf8});
    }
    EXPECT_EQ(table("Main"), main);
    EXPECT_EQ(table("P"), p);
    EXPECT_EQ(query("SELECT DISTINCT \"N\", length(\"N\") FROM \"P\""), (Rows{{valueUtf8, "8"}}));
}

TEST_P(Intake, ADamagedUtf16FileIsRefusedAndKeptAsItCame) {
    const std::string refused =
        "Het bestand begint met de bytevolgordemarkering (BOM) van UTF-16, maar ";
    const std::string saveAgain =
        ". Sla het opnieuw op als UTF-16 of UTF-8 en bied het opnieuw aan";
    const std::string whole = utf16File(kPolis16, false);
    const struct {
        std::string file;
        std::string bytes;
        std::string fault;
    } cases[] = {
        // Cut off in the middle of a unit.
        {"oneven.xml", whole + "<",
         "heeft een oneven aantal bytes: het is afgebroken of beschadigd"},
        // The number is a high surrogate without its low one, after the mark and 45 units.
        {"surrogaat.xml",
         utf16File(u"<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>\xD83D</Nr></Polis>"
                   u"</CONTRACT></B>",
                   true),
         "bevat op byte 92 (de eerste byte is 0) een halve surrogaat zonder zijn andere "
         "helft: het is beschadigd"},
    };
    for (const auto& c : cases) {
        const std::string path = receive(c.file, c.bytes);
        expectRefused(5, refused + c.fault + saveAgain, path);
        EXPECT_FALSE(lees(path)) << c.file;
        EXPECT_TRUE(xmlimport::XMLFout()) << c.file;
        EXPECT_EQ(readFile(path), c.bytes) << c.file;
        EXPECT_FALSE(fs::exists(processedPathOf(c.file))) << c.file;
    }
    EXPECT_TRUE(table("Main").empty());
    EXPECT_FALSE(hasTable("Polis"));
}

TEST_P(Intake, ASourceThatCannotBeDeletedAfterTheCommitKeepsItsRowsAndSaysSo) {
    const std::string path = receive("a.xml", kPolis);
    fs::permissions(received, fs::perms::owner_read | fs::perms::owner_exec);
    {
        PermissionsEnforced enforced;
        boxes().expect("75 - " + failures::describe(75) + "\r\n\r\n" + path +
                           "\r\nHet bestand is verwerkt maar kon niet worden verwijderd.",
                       48, kIntakeFailureTitle);
        EXPECT_TRUE(lees(path));
    }
    fs::permissions(received, fs::perms::owner_all);
    EXPECT_EQ(table("Polis").size(), 1u);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(readFile(processedPathOf("a.xml")), kPolis);
}

TEST_P(Intake, WithoutAWorkspaceTheFileFailsWithAClearBox) {
    dbase::resetRegistry();
    const std::string path = receive("a.xml", kPolis);
    expectRefused(91, "Er is geen werkruimte: de host moet eerst SetWS aanroepen", path);
    EXPECT_FALSE(lees(path));
    EXPECT_TRUE(fs::exists(path));
}

TEST_P(Intake, AClosedWorkspaceFailsWithAClearBox) {
    database.workspace->Close();
    const std::string path = receive("a.xml", kPolis);
    expectRefused(failures::kObjectClosed,
                  failures::describe(failures::kObjectClosed) + " (de workspace is gesloten)",
                  path);
    EXPECT_FALSE(lees(path));
    EXPECT_TRUE(fs::exists(path));
}

INSTANTIATE_TEST_SUITE_P(Engines, Intake, allEngines(), engineName);

}  // namespace
}  // namespace quandrel::testing
