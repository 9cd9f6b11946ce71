// The element store on real files and databases of both engines: the document shapes it accepts,
// the quirks stored data relies on, and its failures, each of which leaves the database as it was.
#include <gtest/gtest.h>

#include "common/failure_numbers.h"
#include "dbase/engine_failures.h"
#include "messages/alg.h"
#include "support/import_fixture.h"
#include "xmlimport/store_xml.h"

namespace quandrel::testing {
namespace {

std::string document(const std::string& heads) {
    return "<?xml version=\"1.0\"?><BERICHT>" + heads + "</BERICHT>";
}

std::string storeBox(int32_t number, const std::string& detail = "") {
    return std::to_string(number) + " - " + failures::describe(number) +
           (detail.empty() ? "" : " (" + detail + ")");
}

class ElementStore : public EngineImportTest {
  protected:
    // Stores a document that must succeed.
    void store(const std::string& heads) {
        const std::string path = receive("bestand.xml", document(heads));
        expectStored(path);
        ASSERT_TRUE(lees(path));
    }
    // Stores a document that must fail after the boxes the test expects, leaving the database
    // and the source as they were.
    void storeFailing(const std::string& heads) {
        const Rows before = snapshot();
        const std::string bytes = document(heads);
        const std::string path = receive("bestand.xml", bytes);
        expectAbandoned();
        EXPECT_FALSE(lees(path));
        EXPECT_EQ(snapshot(), before) << "the failed file left something in the database";
        EXPECT_EQ(readFile(path), bytes) << "the source changed";
    }
};

TEST_P(ElementStore, AHeadElementWithoutChildrenStoresOnlyItsHeadRows) {
    store("<PAKKET></PAKKET>");
    EXPECT_EQ(table("Main"), (Rows{{"1", "PAKKET"}}));
    EXPECT_EQ(table("PAKKET"), (Rows{{"1", "1", "PAKKET", "MAIN"}}));
}

TEST_P(ElementStore, KindsOfChildren) {
    store(
        "<CONTRACT>"
        "<Opmerking>losse tekst</Opmerking>"  // plain text under a head element: the text is
                                              // dropped
        "<Polis>"
        "<Leeg/>"                               // self-closing: no field, no value, no row
        "<Extra><x/></Extra>"                   // only a self-closing tag: a leaf, stored literally
        "<Nummer>1</Nummer><Nummer>2</Nummer>"  // the later one wins
        "<ElemType>Anders</ElemType>"           // a leaf named like a key field overwrites it
        "<Spaties>  a\r\n b </Spaties>"         // leaves are taken verbatim
        "</Polis>"
        "</CONTRACT>");
    EXPECT_EQ(table("Opmerking"), (Rows{{"1", "1", "Opmerking", "CONTRACT"}}));
    EXPECT_FALSE(hasTable("Leeg"));
    EXPECT_EQ(columns("Polis"),
              (std::vector<std::string>{"Id", "Id_Owner", "ElemType", "ElemType_Owner", "Extra",
                                        "Nummer", "Spaties"}));
    EXPECT_EQ(table("Polis"), (Rows{{"1", "1", "Anders", "CONTRACT", "<x/>", "2", "  a\r\n b "}}));
}

TEST_P(ElementStore, RepeatedRecordsShareTheirTableAndGetIdsOfTheirOwn) {
    store(
        "<CONTRACT><Polis><Nr>1</Nr></Polis><Polis><Nr>2</Nr></Polis></CONTRACT>"
        "<PAKKET><Polis><Nr>3</Nr></Polis></PAKKET>");
    EXPECT_EQ(table("Main"), (Rows{{"1", "CONTRACT"}, {"2", "PAKKET"}}));
    EXPECT_EQ(table("Polis"), (Rows{{"1", "1", "Polis", "CONTRACT", "1"},
                                    {"2", "1", "Polis", "CONTRACT", "2"},
                                    {"3", "1", "Polis", "PAKKET", "3"}}));
    // The table was made under CONTRACT: PAKKET gets no relation to it.
    ASSERT_EQ(database.database->RelationCount(), 1);
    EXPECT_EQ(database.database->RelationAt(0)->Name(), "CONTRACTPolis");
}

TEST_P(ElementStore, ANestedHeadNameGetsHeadRowsWhereItStands) {
    // Under a PAKKET: a CONTRACT inside would end a CONTRACT head at its own end tag.
    store(
        "<PAKKET><Polis><Nr>0</Nr></Polis>"
        "<Polis><Nr>1</Nr><CONTRACT><Nr>2</Nr></CONTRACT><Dekking><Code>A</Code></Dekking>"
        "</Polis></PAKKET>");
    EXPECT_EQ(table("Main"), (Rows{{"1", "PAKKET"}, {"2", "CONTRACT"}}));
    EXPECT_EQ(table("Polis"),
              (Rows{{"1", "1", "Polis", "PAKKET", "0"}, {"2", "1", "Polis", "PAKKET", "1"}}));
    // The nested head row is owned by the new Main row and the containing element's name; its
    // own row by that head row, as a record under a head element.
    EXPECT_EQ(table("CONTRACT"), (Rows{{"1", "2", "CONTRACT", "Polis", "NULL"},
                                       {"2", "1", "CONTRACT", "CONTRACT", "2"}}));
    // The nested child after it belongs to that head row (Id 1), not to its Polis (Id 2).
    EXPECT_EQ(table("Dekking"), (Rows{{"1", "1", "Dekking", "Polis", "A"}}));
}

TEST_P(ElementStore, CaseVariantsOfANameShareOneTable) {
    store(
        "<CONTRACT><Persoon><Naam>a</Naam></Persoon><PERSOON><NAAM>b</NAAM></PERSOON>"
        "</CONTRACT>");
    EXPECT_EQ(table("Persoon"), (Rows{{"1", "1", "Persoon", "CONTRACT", "a"},
                                      {"2", "1", "PERSOON", "CONTRACT", "b"}}));
}

TEST_P(ElementStore, AChildNameSeenNestedOrEmptyStillGetsItsFieldWhenALaterOneIsALeaf) {
    store(
        "<CONTRACT>"
        "<Polis><Nr>1</Nr><Persoon><Naam>A</Naam></Persoon><Leeg/></Polis>"
        "<Polis><Nr>2</Nr><Persoon>tekst</Persoon><Leeg>x</Leeg></Polis>"
        "<Polis><Nr>3</Nr><Persoon><Naam>B</Naam></Persoon></Polis>"
        "</CONTRACT>");
    EXPECT_EQ(columns("Polis"),
              (std::vector<std::string>{"Id", "Id_Owner", "ElemType", "ElemType_Owner", "Nr",
                                        "Persoon", "Leeg"}));
    EXPECT_EQ(table("Polis"), (Rows{{"1", "1", "Polis", "CONTRACT", "1", "NULL", "NULL"},
                                    {"2", "1", "Polis", "CONTRACT", "2", "tekst", "x"},
                                    {"3", "1", "Polis", "CONTRACT", "3", "NULL", "NULL"}}));
    EXPECT_EQ(table("Persoon"),
              (Rows{{"1", "1", "Persoon", "Polis", "A"}, {"2", "3", "Persoon", "Polis", "B"}}));
}

TEST_P(ElementStore, ASelfClosingHeadElementFailsOnItsNullContent) {
    boxes().expect(storeBox(failures::kInvalidUseOfNull), 0, "GetXML: Foutje ");
    storeFailing("<CONTRACT/>");
}

TEST_P(ElementStore, ASelfClosingRecordUnderAHeadFailsAndLeavesNoTable) {
    boxes().expect(storeBox(failures::kInvalidUseOfNull), 0, "GetXML: Foutje ");
    storeFailing("<CONTRACT><Leeg/></CONTRACT>");
    EXPECT_FALSE(hasTable("Leeg"));
}

// Each of these is refused by the database when the row is written; the file leaves nothing.
TEST_P(ElementStore, ValuesTheDatabaseRefusesRollTheWholeFileBack) {
    const std::string longText(256, 'x');
    const std::string longName(25, 'N');
    const struct {
        std::string heads;
        int32_t number;
        std::string detail;
    } cases[] = {
        {"<CONTRACT><Polis><Nr>1</Nr></Polis><Polis><Naam></Naam></Polis></CONTRACT>",
         failures::kZeroLengthString, "Polis.Naam"},
        {"<CONTRACT><Polis><Tekst>" + longText + "</Tekst></Polis></CONTRACT>",
         failures::kFieldTooSmall, "Polis.Tekst"},
        {"<CONTRACT><" + longName + "><a>1</a></" + longName + "></CONTRACT>",
         failures::kFieldTooSmall, longName + ".ElemType"},
        {"<CONTRACT><Polis><Id>7</Id></Polis></CONTRACT>", failures::kFieldNotUpdatable,
         "Polis.Id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heads.substr(0, 60));
        boxes().expect(storeBox(c.number, c.detail), 0, "StoreXML: Foutje CONTRACT ");
        storeFailing(c.heads);
        EXPECT_FALSE(hasTable("Polis"));
        EXPECT_EQ(boxes().verify(), "");
        boxes().clear();
    }
}

// A table or field that the engine cannot make ends the file with that one report: nothing
// after it is attempted, and the file leaves nothing. Each refusal is followed by more fields
// and records to store.
TEST_P(ElementStore, ATableOrFieldThatCannotBeMadeEndsTheFileWithOneReport) {
    auto refusedName = [](const std::string& shown, const std::string& reason) {
        return "3125 - " + dbase::failures::describe(dbase::failures::kInvalidName) + " ('" +
               shown + "': " + reason + ")";
    };
    struct Case {
        std::string what;
        std::string heads;
        std::string prompt;
        std::string title;
    };
    std::vector<Case> cases = {
        {"a field name the engine refuses",
         "<CONTRACT><Polis><Nr>1</Nr><N\x01r>2</N\x01r><Naam>a</Naam></Polis>"
         "<Dekking><a>1</a></Dekking></CONTRACT>",
         refusedName("N?r", "een naam is niet leeg en bevat geen stuurtekens"), "Polis:N\x01r"},
        {"a table name reserved for the engine's catalog",
         "<CONTRACT><Polis><Nr>1</Nr></Polis><MSysPolis><a>1</a><b>2</b></MSysPolis>"
         "<Dekking><a>1</a></Dekking></CONTRACT>",
         refusedName("MSysPolis",
                     "namen die met MSys of sqlite_ beginnen, zijn voorbehouden aan de database"),
         "MSysPolis:Id"},
    };
    if (engine() == Engine::Sqlite) {
        // More distinct leaves than SQLite's 2000 columns, the four key fields included.
        // (PostgreSQL's limit of 1600 takes its ALTER TABLEs tens of seconds to reach.)
        std::string leaves;
        for (int i = 0; i < 2100; ++i)
            leaves += "<F" + std::to_string(i) + ">v</F" + std::to_string(i) + ">";
        cases.push_back({"more fields than a table can have",
                         "<CONTRACT><Polis>" + leaves + "</Polis><Dekking><a>1</a></Dekking>" +
                             "</CONTRACT><PAKKET><Polis><F0>w</F0></Polis></PAKKET>",
                         storeBox(failures::kInvalidArgument, "Polis: too many columns on Polis"),
                         "Polis:F1996"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes().expect(c.prompt, 16, c.title);
        storeFailing(c.heads);
        EXPECT_FALSE(hasTable("Polis"));
        EXPECT_FALSE(hasTable("Dekking"));
        // Only the relation to the table made before the refusal was attempted.
        EXPECT_EQ(messages::alg().log().text(),
                  "Toevoegen relatie 'CONTRACTPolis' tussen CONTRACT en Polis\r\n");
        EXPECT_EQ(boxes().verify(), "");
        boxes().clear();
        messages::alg().ClearAlg();
    }
}

// A relation that cannot be made is reported and the file goes on: the second spelling of an
// owner and its child names a relation that differs from the first only in case.
TEST_P(ElementStore, ARelationThatCannotBeMadeIsReportedAndTheFileGoesOn) {
    boxes().expect(std::to_string(failures::kObjectExists) + "-" +
                       failures::describe(failures::kObjectExists) + " (PERSOONADRES)",
                   16, "Toevoegen relatie 'PERSOONADRES' is foutgegaan");
    store(
        "<CONTRACT><Persoon><Adres><Nr>1</Nr></Adres></Persoon>"
        "<PERSOON><ADRES><Nr>2</Nr></ADRES></PERSOON></CONTRACT>");
    EXPECT_EQ(table("Adres"),
              (Rows{{"1", "1", "Adres", "Persoon", "1"}, {"2", "2", "ADRES", "PERSOON", "2"}}));
}

TEST_P(ElementStore, A255CharacterLeafAndA24CharacterNameFit) {
    const std::string text(255, 'x');
    const std::string name(24, 'N');
    store("<CONTRACT><" + name + "><Tekst>" + text + "</Tekst></" + name + "></CONTRACT>");
    EXPECT_EQ(table(name), (Rows{{"1", "1", name, "CONTRACT", text}}));
}

TEST_P(ElementStore, AMissingMainTableIsReportedAndStopsTheFile) {
    // A host database that lacks Main: dropped behind the component's back.
    ASSERT_EQ(execute("DROP TABLE \"Main\""), "");

    boxes().expect("Recordset 'Main' is niet te openen in database:\r\n", 16, "Open Recordset");
    boxes().expect("0 - ", 0, "StoreXML: Foutje CONTRACT ");
    storeFailing("<CONTRACT><Polis><Nr>1</Nr></Polis></CONTRACT>");
    EXPECT_EQ(messages::alg().log().text(),
              "Open Recordset\r\nRecordset 'Main' is niet te openen in database:\r\n\r\n");
}

TEST_P(ElementStore, AFailureDeepInsideIsReportedOnceByTheCallWhereItArose) {
    boxes().expect(storeBox(failures::kZeroLengthString, "Huis.Nr"), 0, "StoreXML: Foutje Huis ");
    storeFailing(
        "<CONTRACT><Persoon><Naam>a</Naam><Adres><Huis><Nr></Nr></Huis><Plaats>x"
        "</Plaats></Adres></Persoon></CONTRACT>");
}

TEST_P(ElementStore, AMissingEndTagStopsTheFileAtThatElement) {
    boxes().expect(storeBox(failures::kInvalidProcedureCall), 0, "GetXML: Foutje Nr");
    storeFailing("<CONTRACT><Polis><Nr>1</nr></Polis><Polis><Nr>2</Nr></Polis></CONTRACT>");
}

TEST_P(ElementStore, NestingDeeperThanTheLimitIsRefused) {
    std::string inner = "<Blad>x</Blad>";
    for (int level = 1001; level >= 1; --level) {
        const std::string name = "N" + std::to_string(level);
        inner = "<" + name + ">" + inner + "</" + name + ">";
    }
    boxes().expect("Maximale nestingsdiepte van 1000 overschreden", 0, "StoreXML: Foutje N1001 ");
    storeFailing("<CONTRACT>" + inner + "</CONTRACT>");
}

TEST_P(ElementStore, NestingUpToTheLimitIsStored) {
    std::string inner = "<Blad>x</Blad>";
    for (int level = 1000; level >= 1; --level) {
        const std::string name = "N" + std::to_string(level);
        inner = "<" + name + ">" + inner + "</" + name + ">";
    }
    store("<CONTRACT>" + inner + "</CONTRACT>");
    EXPECT_EQ(table("N1000"), (Rows{{"1", "1", "N1000", "N999", "x"}}));
}

// On the file's walk the store shows no box of its own: one catch of Failure meets whatever ended
// it, with its record and the prompt and title of its box; rows the engine held back included.
TEST_P(ElementStore, WhatEndsTheStoreIsOneFailureWithItsRecord) {
    struct Case {
        const char* name;
        const char* content;  // of the CONTRACT element
        int32_t number;
        std::string pathEnd;  // a row the engine held back names only the element that wrote it
        std::string prompt;
        std::string elemName;
    };
    const std::vector<Case> cases{
        {"a row refused", "<Persoon><Adres><Huis><Nr></Nr></Huis></Adres></Persoon>",
         failures::kZeroLengthString, "Huis", storeBox(failures::kZeroLengthString, "Huis.Nr"),
         "Huis"},
        {"the head table missing", "<Polis><Nr>1</Nr></Polis>", failures::kTableNotFound,
         "CONTRACT", "0 - ", "CONTRACT"},
    };
    for (const Case& c : cases) {
        if (c.number == failures::kTableNotFound) {
            ASSERT_EQ(execute("DROP TABLE \"Main\""), "");
            boxes().expect("Recordset 'Main' is niet te openen in database:\r\n", 16,
                           "Open Recordset");
        }
        xmlimport::FileWalk walk(c.content);
        int32_t ownerId = 0;
        database.workspace->BeginTrans();
        try {
            xmlimport::storeElementTree(*database.database, "CONTRACT", c.content, ownerId, "MAIN",
                                        walk, dbase::askOnLock, {});
            xmlimport::sendStoredRows(*database.database, walk, "CONTRACT");
            ADD_FAILURE() << c.name << ": stored";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), c.number) << c.name;
            EXPECT_TRUE(failure.record().elementPath.ends_with(c.pathEnd))
                << c.name << ": " << failure.record().elementPath;
            const auto* store = dynamic_cast<const xmlimport::StoreFailure*>(&failure);
            ASSERT_NE(store, nullptr) << c.name;
            EXPECT_EQ(store->prompt(), c.prompt) << c.name;
            EXPECT_EQ(store->elemName(), c.elemName) << c.name;
        }
        database.workspace->Rollback();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ElementStore, allEngines(), engineName);

}  // namespace
}  // namespace quandrel::testing
