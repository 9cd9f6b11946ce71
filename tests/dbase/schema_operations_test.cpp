// Schema operations by database number: TableExists, FieldExists, CreateTableField and
// CreateTableRelation, with their boxes and log lines, on a real database of each engine in
// slot 40.

#include "dbase_logged/schema_operations.h"

#include <gtest/gtest.h>

#include "dbase/engine_failures.h"
#include "dbase/registry.h"
#include "dbase_support.h"
#include "engine_fixture.h"
#include "platform/event_pump.h"

namespace quandrel::testing {
namespace {

using namespace dbase;
namespace failures = dbase::failures;

// The boxes and the log lines break with CR LF, so the expected texts are built with it rather
// than with a bare "\n".
const std::string kCrLf = "\r\n";
// An optional argument left out. It differs from an empty string, which counts as given: one test
// below passes "" as the validation rule.
const Variant kMissing = Variant::missing();
// The number through which the operations under test find the database. The tests use its
// neighbour 39 as a slot with no database in it.
const Variant kDb(int16_t(40));

// Gives each test the table Persoon with one text field of 20. The operations reach the database
// through its number, while db() and reopen() look at the same database directly, so a result is
// checked by another way than the one that made it.
class SchemaOperationsTest : public EngineDbaseTest {
  protected:
    // A skip in the base SetUp ends only that function, not this one, so IsSkipped() has to be
    // asked before a table is made in a database that may not be there.
    void SetUp() override {
        EngineDbaseTest::SetUp();
        if (!IsSkipped())
            makeTable("Persoon", {{"Naam", field_type::kText, 20}});
    }

    // CreateTableField as the element store calls it: the rules and texts left out.
    VbBool createField(const Variant& table, const Variant& field, int type, int size,
                       const Variant& attributes, bool allowZeroLength, bool required,
                       bool newTable, const Variant& dbNr = kDb) {
        // The places left missing are the validation rule and text, before the zero length flag,
        // and the default value and position, after it. Type and size go in as 16-bit integers, so
        // a size above 32767 would not survive the cast.
        return CreateTableField(dbNr, table, field, Variant(int16_t(type)), Variant(int16_t(size)),
                                attributes, kMissing, kMissing, toVbBool(allowZeroLength), kMissing,
                                kMissing, toVbBool(required), toVbBool(newTable));
    }

    // The four key fields of an element table, as the element store makes them.
    void makeElementTable(const std::string& table) {
        // The first call has newTable set and makes the table together with Id. The other three
        // add to a table that must exist by then, so this one has to stay first.
        createField(table, "Id", 4, 4, Variant(int32_t(17)), false, true, true);
        createField(table, "Id_Owner", 4, 4, kMissing, false, false, false);
        createField(table, "ElemType", 10, 24, kMissing, false, false, false);
        createField(table, "ElemType_Owner", 10, 24, kMissing, false, false, false);
    }

    // CreateTableRelation over Id/Id_Owner and ElemType/ElemType_Owner, as the element store
    // makes relations.
    VbBool relate(const std::string& name, const std::string& owner, const std::string& child,
                  bool checkExists = true, const Variant& dbNr = kDb) {
        // Field names go in pairs, the owner's field followed by the child's field that refers to
        // it. The pair places after the second are left missing, which gives a relation of two
        // fields.
        return CreateTableRelation(dbNr, Variant(name), Variant(owner), Variant(child),
                                   Variant(int32_t(16777218)), Variant("Id"), Variant("Id_Owner"),
                                   Variant("ElemType"), Variant("ElemType_Owner"), kMissing,
                                   kMissing, kMissing, kMissing, kMissing, kMissing, kMissing,
                                   kMissing, toVbBool(checkExists));
    }
};

// TableExists is a plain question: whatever is wrong with the number or the name, the answer is
// False, with no error thrown and nothing in the log.
TEST_P(SchemaOperationsTest, TableExistsAnswersFalseSilentlyOnEveryFailure) {
    EXPECT_EQ(TableExists(kDb, Variant("Persoon")), kVbTrue);
    // Table names are compared without regard to case.
    EXPECT_EQ(TableExists(kDb, Variant("PERSOON")), kVbTrue);
    struct Case {
        Variant dbNr, table;
    };
    // Each case spoils one argument: an unknown table, three numbers other than 40, a number that
    // is text and cannot be converted, a null name, and a table of the catalog itself, which is
    // kept out of the answer although the database holds it.
    const Case cases[] = {{kDb, Variant("Woning")},
                          {Variant(int16_t(39)), Variant("Persoon")},
                          {Variant(int16_t(0)), Variant("Persoon")},
                          {Variant(int16_t(41)), Variant("Persoon")},
                          {Variant("veertig"), Variant("Persoon")},
                          {kDb, Variant::null()},
                          {kDb, Variant("MSysFields")}};
    for (const auto& c : cases)
        EXPECT_EQ(TableExists(c.dbNr, c.table), kVbFalse);
    EXPECT_EQ(logText(), "");
}

// The last argument decides whether a missing table is shown in a box. A missing field is an
// ordinary False, even when reporting is asked for.
TEST_P(SchemaOperationsTest, FieldExistsReportsOnlyAMissingTableAndOnlyWhenAsked) {
    EXPECT_EQ(FieldExists(kDb, Variant("persoon"), Variant("NAAM"), kVbTrue), kVbTrue);
    EXPECT_EQ(FieldExists(kDb, Variant("Persoon"), Variant("Straat"), kVbTrue), kVbFalse);
    EXPECT_EQ(FieldExists(kDb, Variant("Woning"), Variant("Naam"), kVbFalse), kVbFalse);
    // A box has to be announced before the call that shows it. The call just above, with reporting
    // off, has none announced for it.
    boxes().expect("Tabel is niet aanwezig in de database" + kCrLf + kCrLf + "Tabel=Woning", 0,
                   std::nullopt);
    EXPECT_EQ(FieldExists(kDb, Variant("Woning"), Variant("Naam"), kVbTrue), kVbFalse);
    // An empty slot gives the same text as a missing table, naming the table asked for, and not
    // the error 91 that CreateTableField shows for slot 39.
    boxes().expect("Tabel is niet aanwezig in de database" + kCrLf + kCrLf + "Tabel=Persoon", 0,
                   std::nullopt);
    EXPECT_EQ(FieldExists(Variant(int16_t(39)), Variant("Persoon"), Variant("Naam"), kVbTrue),
              kVbFalse);
    EXPECT_EQ(logText(), "");
}

// Checks the settings twice: as another connection reads them back from the database, and as the
// engine enforces them when a row is stored.
TEST_P(SchemaOperationsTest, TheElementStoresKeyFieldsMakeATableWithTheirSettings) {
    makeElementTable("Polis");
    EXPECT_EQ(createField("Polis", "Nummer", 10, 255, kMissing, false, false, false), kVbTrue);

    // A second connection has to read the definitions from the database, so a setting kept only in
    // the first one's memory would be found out here.
    auto other = reopen();
    auto polis = other.database->TableDefs("Polis");
    struct Expected {
        std::string name;
        int16_t type;
        int32_t size, attributes;
        bool allowZeroLength, required;
    };
    // Attributes that were left out read back as 0, and only Id, made with 17, is required.
    const Expected fields[] = {{"Id", 4, 4, 17, false, true},
                               {"Id_Owner", 4, 4, 0, false, false},
                               {"ElemType", 10, 24, 0, false, false},
                               {"ElemType_Owner", 10, 24, 0, false, false},
                               {"Nummer", 10, 255, 0, false, false}};
    for (const auto& e : fields) {
        SCOPED_TRACE(e.name);
        auto field = polis->Fields(e.name);
        EXPECT_EQ(field->Type(), e.type);
        EXPECT_EQ(field->Size(), e.size);
        EXPECT_EQ(field->Attributes(), e.attributes);
        EXPECT_EQ(field->AllowZeroLength(), e.allowZeroLength);
        EXPECT_EQ(field->Required(), e.required);
    }
    auto rs = db().OpenRecordset("Polis", recordset_type::kTable);
    // A refused Update keeps the new row pending, so one AddNew serves all three attempts. The
    // empty text fails because the field was made without zero length, 25 characters fail on the
    // size of 24, and exactly 24 are stored.
    rs->AddNew();
    rs->SetFieldValue("ElemType", "");
    EXPECT_EQ(failureOf([&] { rs->Update(); }), failures::kZeroLengthString);
    rs->SetFieldValue("ElemType", std::string(25, 'x'));
    EXPECT_EQ(failureOf([&] { rs->Update(); }), failures::kFieldTooSmall);
    rs->SetFieldValue("ElemType", std::string(24, 'x'));
    rs->Update();
    EXPECT_EQ(logText(), "");
}

// Asking for zero length on a number field is no failure: the call answers True and leaves the
// setting off. On a memo field it is applied.
TEST_P(SchemaOperationsTest, ZeroLengthIsSetOnTextAndMemoFieldsOnly) {
    EXPECT_EQ(createField("Persoon", "Leeftijd", 4, 4, kMissing, true, false, false), kVbTrue);
    EXPECT_EQ(createField("Persoon", "Notitie", 12, 0, kMissing, true, false, false), kVbTrue);
    auto persoon = db().TableDefs("Persoon");
    EXPECT_FALSE(persoon->Fields("Leeftijd")->AllowZeroLength());
    EXPECT_TRUE(persoon->Fields("Notitie")->AllowZeroLength());
    auto rs = db().OpenRecordset("Persoon", recordset_type::kTable);
    // Only Notitie is filled. The row is stored with an empty text in it, which shows that the
    // setting works and is not merely remembered.
    rs->AddNew();
    rs->SetFieldValue("Notitie", "");
    rs->Update();
    EXPECT_EQ(rowCount("Persoon"), 1);
}

TEST_P(SchemaOperationsTest, TheOptionalSettingsAreAppliedWhenGiven) {
    // The empty validation rule is accepted, where ">0" is refused with 3251 in the test of
    // failures below. The position is given as the text "9" and comes back as the number 9.
    EXPECT_EQ(
        CreateTableField(kDb, Variant("Persoon"), Variant("Land"), Variant(int16_t(10)),
                         Variant(int16_t(2)), Variant(int32_t(2)), Variant(""), Variant("Landcode"),
                         kVbTrue, Variant("NL"), Variant("9"), kVbTrue, kVbFalse),
        kVbTrue);
    // The field is read further down, after the temporary result of reopen() has gone, so the
    // definition has to stay usable without it.
    auto land = reopen().database->TableDefs("Persoon")->Fields("Land");
    EXPECT_EQ(land->Attributes(), 2);
    EXPECT_EQ(land->ValidationText(), "Landcode");
    EXPECT_TRUE(land->AllowZeroLength());
    EXPECT_EQ(land->DefaultValue(), Variant("NL"));
    EXPECT_EQ(land->OrdinalPosition(), 9);
    EXPECT_TRUE(land->Required());
}

// A failure answers False and shows a box: number, " - ", the text and its detail as prompt, table
// and field joined by a colon as title. Both use the caller's spelling, so "naam" is not turned
// into the stored "Naam".
TEST_P(SchemaOperationsTest, AFieldThatCannotBeMadeIsShownInItsBox) {
    struct Case {
        std::string what;
        std::function<VbBool()> call;
        std::string prompt, title;
    };
    // The calls are wrapped in lambdas so that none runs before its box is announced. They share
    // one database and run in order, so each failure has to leave the schema as it was for the
    // next.
    const std::vector<Case> cases = {
        {"field exists",
         [&] { return createField("Persoon", "naam", 10, 20, kMissing, false, false, false); },
         "3191 - Het veld is meer dan eens gedefinieerd (Persoon.naam)", "Persoon:naam"},
        {"new table that exists",
         [&] {
             // With newTable set, the existing table is the failure reported (3010), found
             // although the case differs. The field is not what is complained of.
             return createField("persoon", "Id", 4, 4, Variant(int32_t(17)), false, true, true);
         },
         "3010 - De tabel bestaat al (persoon)", "persoon:Id"},
        {"table missing",
         [&] { return createField("Woning", "Naam", 10, 20, kMissing, false, false, false); },
         "3265 - Het item komt niet voor in deze verzameling (Woning)", "Woning:Naam"},
        {"bad type",
         [&] { return createField("Persoon", "X", 3, 2, kMissing, false, false, false); },
         "3259 - Ongeldig gegevenstype voor het veld ('X': type 3; mogelijk zijn 4 (lang geheel "
         "getal), 10 (tekst) en 12 (memo))",
         "Persoon:X"},
        {"empty slot",
         [&] {
             // There is no database to ask here, so the failure is that of an object not set, but
             // the title still tells which field was meant.
             return createField("Persoon", "X", 10, 5, kMissing, false, false, false,
                                Variant(int16_t(39)));
         },
         "91 - Objectvariabele is niet ingesteld", "Persoon:X"},
        {"validation rule",
         [&] {
             // Called directly because createField always leaves the rule out.
             return CreateTableField(kDb, Variant("Persoon"), Variant("X"), Variant(int16_t(4)),
                                     Variant(int16_t(4)), kMissing, Variant(">0"), kMissing,
                                     kVbFalse, kMissing, kMissing, kVbFalse, kVbFalse);
         },
         "3251 - Deze bewerking wordt niet ondersteund ('X': validatieregels worden niet "
         "ondersteund)",
         "Persoon:X"},
        {"reserved table name",
         [&] {
             return createField("MSysNieuw", "Id", 4, 4, Variant(int32_t(17)), false, true, true);
         },
         "3125 - De naam is niet geldig ('MSysNieuw': namen die met MSys of sqlite_ beginnen, zijn "
         "voorbehouden aan de database)",
         "MSysNieuw:Id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes().expect(c.prompt, 16, c.title);
        EXPECT_EQ(c.call(), kVbFalse);
    }
    // Several cases tried to add X to Persoon. Looking through another connection shows that none
    // left it behind in the database.
    auto other = reopen();
    auto persoon = other.database->TableDefs("Persoon");
    EXPECT_EQ(failureOf([&] { persoon->Fields("X"); }), failures::kItemNotFound);
    EXPECT_EQ(logText(), "");
}

// Making the table and adding later fields are separate steps: a later failure takes back only
// itself.
TEST_P(SchemaOperationsTest, ATableMadeWithItsFirstFieldStaysWhenALaterOneFails) {
    EXPECT_EQ(createField("Adres", "Id", 4, 4, Variant(int32_t(17)), false, true, true), kVbTrue);
    // "ID" collides with "Id" because field names, too, are compared without regard to case.
    boxes().expect("3191 - Het veld is meer dan eens gedefinieerd (Adres.ID)", 16, "Adres:ID");
    EXPECT_EQ(createField("Adres", "ID", 4, 4, kMissing, false, false, false), kVbFalse);
    EXPECT_EQ(TableExists(kDb, Variant("Adres")), kVbTrue);
}

// Takes the place of the platform's event pump and counts the times it is asked to run events,
// without running any.
class CountingPump : public platform::EventPump {
  public:
    void processPendingEvents() override { ++count; }
    int count = 0;
};

// CreateTableRelation writes its log line first, then makes the relation, and lets pending events
// run after each of the two.
TEST_P(SchemaOperationsTest, ARelationIsLoggedBeforeItIsMadeAndLetsEventsRun) {
    makeElementTable("Adres");
    makeElementTable("Polis");
    auto pump = std::make_shared<CountingPump>();
    // A copy of the current services with only the pump replaced, so logging and boxes go on
    // working as the fixture set them up. The scope object has to live through the relate() call
    // for the counting pump to be used.
    platform::Services services = platform::services();
    services.eventPump = pump;
    platform::ScopedServices scope(services);

    EXPECT_EQ(relate("PolisAdres", "Polis", "Adres"), kVbTrue);
    EXPECT_EQ(logText(), "Toevoegen relatie 'PolisAdres' tussen Polis en Adres" + kCrLf);
    EXPECT_EQ(pump->count, 2);  // the log line and the relation
    auto relation = reopen().database->Relations("PolisAdres");
    EXPECT_EQ(relation->Attributes(), 16777218);
    // An ASSERT, because Fields(1) below would otherwise be asked of a relation without a second
    // field. Fields count from 0, so 1 is the ElemType pair.
    ASSERT_EQ(relation->FieldCount(), 2);
    EXPECT_EQ(relation->Fields(1)->Name(), "ElemType");
    EXPECT_EQ(relation->Fields(1)->ForeignName(), "ElemType_Owner");
}

// With the check on, a relation that already has this name counts as success: the call answers
// True, makes nothing and logs that it did nothing.
TEST_P(SchemaOperationsTest, ARelationOfThatExactNameIsOnlyLogged) {
    makeElementTable("Adres");
    makeElementTable("Polis");
    EXPECT_EQ(relate("PolisAdres", "Polis", "Adres"), kVbTrue);
    // logText() is compared whole, so the line of the first call has to go before the second.
    clearLog();
    EXPECT_EQ(relate("PolisAdres", "Polis", "Adres"), kVbTrue);
    EXPECT_EQ(logText(),
              "Toevoegen relatie 'PolisAdres' is niet uitgevoerd. Relatie bestaat reeds" + kCrLf);
    EXPECT_EQ(db().RelationCount(), 1);
}

// Here the box joins number and text with a bare "-", unlike the " - " of CreateTableField, and
// its title names the relation.
TEST_P(SchemaOperationsTest, ARelationTheEngineRefusesIsShownInItsBox) {
    makeElementTable("Adres");
    makeElementTable("Polis");
    EXPECT_EQ(relate("PolisAdres", "Polis", "Adres"), kVbTrue);
    struct Case {
        std::string name, owner, child;
        bool checkExists;
        std::string prompt;
    };
    // The check for an existing relation compares names exactly, while the engine ignores case:
    // "polisadres" passes the check and is then refused with 3012. With the check off, even the
    // same spelling gets that far. Persoon has an Id but no ElemType, so the last case fails on
    // its second pair.
    const Case cases[] = {
        {"polisadres", "Polis", "Adres", true, "3012-Het object bestaat al (polisadres)"},
        {"PolisAdres", "Polis", "Adres", false, "3012-Het object bestaat al (PolisAdres)"},
        {"PolisWoning", "Polis", "Woning", true,
         "3078-De tabel of query kan niet worden gevonden (Woning)"},
        {"PersoonAdres", "Persoon", "Adres", true,
         "3265-Het item komt niet voor in deze verzameling (Persoon.ElemType)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        boxes().expect(c.prompt, 16, "Toevoegen relatie '" + c.name + "' is foutgegaan");
        EXPECT_EQ(relate(c.name, c.owner, c.child, c.checkExists), kVbFalse);
        // The line is written before the attempt, so it is there although the relation was
        // refused.
        EXPECT_EQ(logText(), "Toevoegen relatie '" + c.name + "' tussen " + c.owner + " en " +
                                 c.child + kCrLf);
    }
    clearLog();
    boxes().expect("91-Objectvariabele is niet ingesteld", 16,
                   "Toevoegen relatie 'PolisAdres' is foutgegaan");
    EXPECT_EQ(relate("PolisAdres", "Polis", "Adres", true, Variant(int16_t(39))), kVbFalse);
    // Still the one relation made at the start: no refusal left a part of another behind.
    EXPECT_EQ(db().RelationCount(), 1);
}

TEST_P(SchemaOperationsTest, OnlyPairsGivenWholeAreAddedEachWithItsForeignName) {
    makeElementTable("Adres");
    makeElementTable("Polis");
    // The pairs read Id/Id_Owner, missing/missing, ElemType/ElemType_Owner,
    // ElemType_Owner/missing, missing/Id_Owner and missing/missing. Only the first and third are
    // whole, so two fields result. A gap does not end the list, and half a pair is passed over
    // without failing the call.
    EXPECT_EQ(CreateTableRelation(kDb, Variant("PolisAdres"), Variant("Polis"), Variant("Adres"),
                                  Variant(int32_t(16777218)), Variant("Id"), Variant("Id_Owner"),
                                  kMissing, kMissing, Variant("ElemType"),
                                  Variant("ElemType_Owner"), Variant("ElemType_Owner"), kMissing,
                                  kMissing, Variant("Id_Owner"), kMissing, kMissing, kVbTrue),
              kVbTrue);
    auto relation = reopen().database->Relations("PolisAdres");
    ASSERT_EQ(relation->FieldCount(), 2);
    EXPECT_EQ(relation->Fields(0)->Name(), "Id");
    EXPECT_EQ(relation->Fields(0)->ForeignName(), "Id_Owner");
    // The third pair has become field 1: the fields are numbered by what was added, not by the
    // place of their arguments.
    EXPECT_EQ(relation->Fields(1)->Name(), "ElemType");
    EXPECT_EQ(relation->Fields(1)->ForeignName(), "ElemType_Owner");
}

// Runs each TEST_P above once for each engine, with the engine's name in the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, SchemaOperationsTest, allEngines(), engineName);

}  // namespace
}  // namespace quandrel::testing
