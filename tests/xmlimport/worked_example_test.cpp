// The whole road of one file: a CONTRACT with records, leaves and a nested element, into a
// database that holds only the head tables, on both engines.
#include <gtest/gtest.h>

#include "dbase/registry.h"
#include "messages/alg.h"
#include "support/import_fixture.h"

namespace quandrel::testing {
namespace {

// The CRLF line ends and the indentation are part of the expected result, since the first test
// compares the processed file with this string byte for byte. The second Persoon has no Adres on
// purpose, so the owner ids can show which Persoon an Adres belongs to.
const std::string kExample =
    "<?xml version=\"1.0\"?>\r\n"
    "<BERICHT>\r\n"
    "  <CONTRACT>\r\n"
    "    <Polis><Nummer>123</Nummer><Ingang>2011-01-01</Ingang></Polis>\r\n"
    "    <Persoon>\r\n"
    "      <Naam>Jansen</Naam>\r\n"
    "      <Adres><Straat>Dorpsweg 1</Straat><Plaats>Ede</Plaats></Adres>\r\n"
    "    </Persoon>\r\n"
    "    <Persoon><Naam>Pietersen</Naam></Persoon>\r\n"
    "  </CONTRACT>\r\n"
    "</BERICHT>\r\n";

using WorkedExample = EngineImportTest;

TEST_P(WorkedExample, StoresEveryRowLinkedToItsOwner) {
    const std::string path = receive("voorbeeld.xml", kExample);
    expectStored(path);
    ASSERT_TRUE(lees(path));

    // BERICHT itself yields no row; its child CONTRACT is what gets a row in Main.
    EXPECT_EQ(table("Main"), (Rows{{"1", "CONTRACT"}}));
    // The first four columns are Id, Id_Owner, ElemType and ElemType_Owner. The top element names
    // its owner as MAIN in capitals, although the table is called Main.
    EXPECT_EQ(table("CONTRACT"), (Rows{{"1", "1", "CONTRACT", "MAIN"}}));
    EXPECT_EQ(table("Polis"), (Rows{{"1", "1", "Polis", "CONTRACT", "123", "2011-01-01"}}));
    // Both rows carry owner id 1, the single CONTRACT. The nested Adres adds no column here, as it
    // goes to a table of its own and points back through Id_Owner.
    EXPECT_EQ(table("Persoon"), (Rows{{"1", "1", "Persoon", "CONTRACT", "Jansen"},
                                      {"2", "1", "Persoon", "CONTRACT", "Pietersen"}}));
    EXPECT_EQ(table("Adres"), (Rows{{"1", "1", "Adres", "Persoon", "Dorpsweg 1", "Ede"}}));
    // Leaf columns follow the four link columns in document order, so Nummer comes before Ingang.
    EXPECT_EQ(columns("Polis"), (std::vector<std::string>{"Id", "Id_Owner", "ElemType",
                                                          "ElemType_Owner", "Nummer", "Ingang"}));

    // The source has moved: gone from the received directory, byte for byte in the processed.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(readFile(processedPathOf("voorbeeld.xml")), kExample);
}

TEST_P(WorkedExample, RelatesOwnerTablesToTheTablesTheyOwn) {
    const std::string path = receive("voorbeeld.xml", kExample);
    expectStored(path);
    ASSERT_TRUE(lees(path));

    auto& db = *database.database;
    // Asserted rather than expected, because the loop below indexes relations 0 to 2. The link
    // from CONTRACT to Main is not among the three.
    ASSERT_EQ(db.RelationCount(), 3);
    // Each name is the owner table followed by the child table, and the array order is the order
    // in which the relations must be found.
    const std::tuple<std::string, std::string, std::string> expected[] = {
        {"CONTRACTPolis", "CONTRACT", "Polis"},
        {"CONTRACTPersoon", "CONTRACT", "Persoon"},
        {"PersoonAdres", "Persoon", "Adres"},
    };
    for (int i = 0; i < 3; ++i) {
        const auto relation = db.RelationAt(i);
        const auto& [name, owner, child] = expected[i];
        EXPECT_EQ(relation->Name(), name);
        EXPECT_EQ(relation->Table(), owner);
        EXPECT_EQ(relation->ForeignTable(), child);
        EXPECT_EQ(relation->Attributes(), 16777218);
        // Stops the test before Fields(1) is read if the second field is absent. The pair links
        // both id and element type, so an owner id alone does not identify the owner.
        ASSERT_EQ(relation->FieldCount(), 2);
        EXPECT_EQ(relation->Fields(0)->Name(), "Id");
        EXPECT_EQ(relation->Fields(0)->ForeignName(), "Id_Owner");
        EXPECT_EQ(relation->Fields(1)->Name(), "ElemType");
        EXPECT_EQ(relation->Fields(1)->ForeignName(), "ElemType_Owner");
    }
    EXPECT_EQ(messages::alg().log().text(),
              "Toevoegen relatie 'CONTRACTPolis' tussen CONTRACT en Polis\r\n"
              "Toevoegen relatie 'CONTRACTPersoon' tussen CONTRACT en Persoon\r\n"
              "Toevoegen relatie 'PersoonAdres' tussen Persoon en Adres\r\n");
}

TEST_P(WorkedExample, ASecondFileReusesTablesAndLogsTheRelationThatExists) {
    const std::string first = receive("een.xml", kExample);
    const std::string second = receive("twee.xml", kExample);
    expectStored(first);
    expectStored(second);
    ASSERT_TRUE(lees(first));
    ASSERT_TRUE(lees(second));

    EXPECT_EQ(table("Main").size(), 2u);
    EXPECT_EQ(table("Persoon").size(), 4u);
    // Ids run on across files: the first file took Persoon 1 and 2, so Jansen in the second file
    // is 3 and his Adres points to 3. Equal content is stored again, not merged.
    EXPECT_EQ(table("Adres"), (Rows{{"1", "1", "Adres", "Persoon", "Dorpsweg 1", "Ede"},
                                    {"2", "3", "Adres", "Persoon", "Dorpsweg 1", "Ede"}}));
    EXPECT_EQ(database.database->RelationCount(), 3);
    const std::string log = messages::alg().log().text();
    // Only the tail is compared, since the log also holds the lines of the first file. The whole
    // log is printed on failure.
    EXPECT_TRUE(log.ends_with(
        "Toevoegen relatie 'PersoonAdres' is niet uitgevoerd. Relatie bestaat reeds\r\n"))
        << log;
}

TEST_P(WorkedExample, EveryNestedChildLogsItsRelationOnceMadeThenFoundAtEachLaterOne) {
    const std::string path = receive("herhaald.xml",
                                     "<?xml version=\"1.0\"?><BERICHT><CONTRACT>"
                                     "<Persoon><Naam>A</Naam><Adres><Straat>x</Straat></Adres>"
                                     "</Persoon>"
                                     "<Persoon><Naam>B</Naam><Adres><Straat>y</Straat></Adres>"
                                     "<Adres><Straat>z</Straat></Adres></Persoon>"
                                     "</CONTRACT><PAKKET>"
                                     "<Persoon><Adres><Straat>w</Straat></Adres></Persoon>"
                                     "</PAKKET></BERICHT>");
    expectStored(path);
    ASSERT_TRUE(lees(path));

    EXPECT_EQ(table("Adres").size(), 4u);
    // Four Adres elements give one line for the relation made and three for the relation found.
    // The second Persoon under CONTRACT adds no line, nor does the Persoon under PAKKET, so
    // repeats are logged for the nested Adres only.
    EXPECT_EQ(messages::alg().log().text(),
              "Toevoegen relatie 'CONTRACTPersoon' tussen CONTRACT en Persoon\r\n"
              "Toevoegen relatie 'PersoonAdres' tussen Persoon en Adres\r\n"
              "Toevoegen relatie 'PersoonAdres' is niet uitgevoerd. Relatie bestaat reeds\r\n"
              "Toevoegen relatie 'PersoonAdres' is niet uitgevoerd. Relatie bestaat reeds\r\n"
              "Toevoegen relatie 'PersoonAdres' is niet uitgevoerd. Relatie bestaat reeds\r\n");
}

// The suite name must match the one used in TEST_P above; each test then runs once per engine,
// with engineName supplying the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Engines, WorkedExample, allEngines(), engineName);

}  // namespace
}  // namespace quandrel::testing
