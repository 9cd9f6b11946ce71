// Both engines through the engine interface: tables, fields, rows, constraints, names,
// relations and the catalog, on real databases.

#include <gtest/gtest.h>

#include "common/failure.h"
#include "dbase/engine.h"
#include "dbase/engine_failures.h"
#include "dbase_support.h"
#include "engine_fixture.h"

namespace quandrel::testing {
namespace {

using namespace dbase;
namespace failures = dbase::failures;

// Gives each case a fresh, empty table Persoon with an Id, a text field of size 5, a long and a
// memo. Cases count on the table being empty, since they compare Ids with literal numbers.
class EngineTest : public EngineDbaseTest {
  protected:
    void SetUp() override {
        EngineDbaseTest::SetUp();
        // A skip in the base SetUp returns only from that function, so this override has to stop
        // by itself. Going on would make makeTable dereference the null database pointer.
        if (IsSkipped())
            return;
        // The last argument is left at its default, true, so an auto-increment Id comes before
        // these three fields.
        makeTable("Persoon", {{"Naam", field_type::kText, 5},
                              {"Leeftijd", field_type::kLong, 4},
                              {"Notitie", field_type::kMemo, 0}});
    }

    // Adds one row to Persoon with the given field values and answers its Id.
    Variant addRow(const std::vector<std::pair<std::string, Variant>>& values) {
        return addRowTo(db(), "Persoon", values);
    }
};

TEST_P(EngineTest, TablesAndFieldsAreFoundWithoutRegardToCaseAndKeepTheirSettings) {
    // The first pass reads the definitions through the connection that made them, the second
    // through a new one, which knows only what was stored.
    for (auto& database : {opened_.database, reopen().database}) {
        auto table = database->TableDefs("PERSOON");
        EXPECT_EQ(table->Name(), "Persoon");
        auto id = table->Fields("id");
        EXPECT_EQ(id->Name(), "Id");
        EXPECT_EQ(id->Type(), field_type::kLong);
        EXPECT_EQ(id->Attributes(), 17);
        EXPECT_TRUE(id->Required());
        auto naam = table->Fields("NAAM");
        EXPECT_EQ(naam->Type(), field_type::kText);
        EXPECT_EQ(naam->Size(), 5);
        EXPECT_FALSE(naam->AllowZeroLength());
        EXPECT_FALSE(naam->Required());
        EXPECT_EQ(table->Fields("notitie")->Type(), field_type::kMemo);
        // A missing name is reported as a failure, not as a null pointer, so callers may chain a
        // call straight onto the result.
        EXPECT_EQ(failureOf([&] { table->Fields("Adres"); }), failures::kItemNotFound);
        EXPECT_EQ(failureOf([&] { database->TableDefs("Adres"); }), failures::kItemNotFound);
    }
}

// Numbering starts at 1 in the fresh table. The count comes from another connection, so it also
// shows that both rows were saved and not merely held by this one.
TEST_P(EngineTest, EachSavedRowGetsTheIdentifierTheDatabaseGaveIt) {
    EXPECT_EQ(addRow({{"Naam", "Jan"}}), Variant(int32_t(1)));
    EXPECT_EQ(addRow({{"Naam", "Piet"}}), Variant(int32_t(2)));
    EXPECT_EQ(rowCount("Persoon"), 2);
}

// After Update, MoveLast goes to the row this recordset saved, not to the highest Id in the table.
// Jan is saved as Id 1, another connection then adds Piet as Id 2, and MoveLast must still answer
// Id 1.
TEST_P(EngineTest, MoveLastAfterUpdateStandsOnTheRowJustSavedEvenWhenOthersWroteSince) {
    auto rs = db().OpenRecordset("Persoon", recordset_type::kTable);
    rs->AddNew();
    rs->SetFieldValue("Naam", "Jan");
    rs->Update();
    {
        // Another connection adds a row after ours: the table's last row is no longer ours.
        auto other = reopen();
        auto otherRs = other.database->OpenRecordset("Persoon", recordset_type::kTable);
        otherRs->AddNew();
        otherRs->SetFieldValue("Naam", "Piet");
        otherRs->Update();
        otherRs->Close();
    }
    rs->MoveLast();
    EXPECT_EQ(rs->FieldValue("Id"), Variant(int32_t(1)));
    EXPECT_EQ(rs->FieldValue("Naam"), Variant("Jan"));
    // A field that was never set reads as null, not as zero.
    EXPECT_TRUE(rs->FieldValue("Leeftijd").isNull());
}

TEST_P(EngineTest, MoveLastOnAFreshRecordsetReadsTheTablesLastRow) {
    addRow({{"Naam", "Jan"}});
    addRow({{"Naam", "Piet"}, {"Leeftijd", int32_t(40)}});
    auto rs = db().OpenRecordset("persoon", recordset_type::kTable);
    // A table-type recordset stands on no row when opened, even if the table has rows; it needs a
    // MoveLast first. Query recordsets differ: they open on their first row.
    EXPECT_EQ(failureOf([&] { rs->FieldValue("Naam"); }), failures::kNoCurrentRecord);
    // Nothing was saved through this recordset, so MoveLast goes by the table itself and finds Id
    // 2, Piet.
    rs->MoveLast();
    EXPECT_EQ(rs->FieldValue("Id"), Variant(int32_t(2)));
    EXPECT_EQ(rs->FieldValue("Naam"), Variant("Piet"));
    EXPECT_EQ(rs->FieldValue("Leeftijd"), Variant(int32_t(40)));
}

// Walks through the order a recordset demands: AddNew, then SetFieldValue, then Update, with
// nothing after Close. Each call made too early or too late has its own failure number.
TEST_P(EngineTest, RowOperationsOutOfTurnFail) {
    auto rs = db().OpenRecordset("Persoon", recordset_type::kTable);
    EXPECT_EQ(failureOf([&] { rs->MoveLast(); }), failures::kNoCurrentRecord);  // empty table
    EXPECT_EQ(failureOf([&] { rs->SetFieldValue("Naam", "x"); }), failures::kUpdateWithoutAddNew);
    EXPECT_EQ(failureOf([&] { rs->Update(); }), failures::kUpdateWithoutAddNew);
    rs->AddNew();
    // These refusals do not end the pending row: the read of Id after them still works, and it is
    // Close that discards the row.
    EXPECT_EQ(failureOf([&] { rs->SetFieldValue("Adres", "x"); }), failures::kItemNotFound);
    EXPECT_EQ(failureOf([&] { rs->SetFieldValue("Id", int32_t(7)); }),
              failures::kFieldNotUpdatable);
    EXPECT_TRUE(rs->FieldValue("Id").isNull());  // assigned at Update, not before
    rs->Close();
    EXPECT_EQ(failureOf([&] { rs->Close(); }), failures::kObjectClosed);
    EXPECT_EQ(failureOf([&] { rs->AddNew(); }), failures::kObjectClosed);
    EXPECT_EQ(rowCount("Persoon"), 0);  // closing discarded the pending row
}

// Conversion happens in SetFieldValue, so a value that cannot be converted fails there and never
// reaches Update. The value read back has the type of the field, not the type that was written.
TEST_P(EngineTest, ValuesAreConvertedToTheFieldsType) {
    struct Case {
        std::string field;
        Variant written;
        Variant stored;  // empty: refused with 3421
    };
    // Spaces around a number are ignored, but empty text is refused and does not become zero or
    // null. Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. 3000000000 is refused
    // because it is above 2147483647, the largest 32-bit signed value.
    const Case cases[] = {
        {"Leeftijd", "12", int32_t(12)},
        {"Leeftijd", " 7 ", int32_t(7)},
        {"Leeftijd", "2.5", int32_t(2)},  // half to even
        {"Leeftijd", double(3.5), int32_t(4)},
        {"Leeftijd", int16_t(-3), int32_t(-3)},
        {"Leeftijd", "twaalf", {}},
        {"Leeftijd", "", {}},
        {"Leeftijd", "3000000000", {}},
        {"Naam", int32_t(12), "12"},
        {"Naam", double(1.5), "1.5"},
        {"Notitie", "tekst", "tekst"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field + " <- " + c.written.typeName() + " " +
                     (c.written.isText() ? *c.written.text() : c.written.toText()));
        auto rs = db().OpenRecordset("Persoon", recordset_type::kTable);
        rs->AddNew();
        // An empty Variant marks a refusal. The row begun by AddNew is then still pending, and the
        // Close at the end of the loop drops it, so refused cases add no rows.
        if (c.stored.isEmpty()) {
            EXPECT_EQ(failureOf([&] { rs->SetFieldValue(c.field, c.written); }),
                      failures::kDataTypeConversion);
        } else {
            rs->SetFieldValue(c.field, c.written);
            rs->Update();
            // Stands on the row just saved, which lets each case read back its own row while
            // earlier ones remain in the table.
            rs->MoveLast();
            EXPECT_EQ(rs->FieldValue(c.field), c.stored);
        }
        rs->Close();
    }
    // A new recordset has saved nothing, so its MoveLast finds the table's last row. That is the
    // Notitie row because that case comes last in the list; a case added after it would change
    // what is read here.
    auto fresh = db().OpenRecordset("Persoon", recordset_type::kTable);
    fresh->MoveLast();
    EXPECT_EQ(fresh->FieldValue("Notitie"), Variant("tekst"));  // as stored in the file
}

// Length, emptiness and presence are checked by Update, not by SetFieldValue, and the failure text
// names the table and field. Compare the conversion test, where SetFieldValue itself refuses.
TEST_P(EngineTest, TheTableRefusesTooLongEmptyAndMissingValues) {
    auto table = db().CreateTableDef("Adres");
    auto straat = table->CreateField("Straat", field_type::kText, 3);
    // Settings are made before the field is appended, since a field of a stored table refuses
    // them. Straat leaves AllowZeroLength alone, and the case with an empty Straat relies on that
    // default being a refusal.
    straat->SetRequired(true);
    table->AppendField(straat);
    auto plaats = table->CreateField("Plaats", field_type::kText, 10);
    plaats->SetAllowZeroLength(true);
    table->AppendField(plaats);
    db().AppendTableDef(table);

    struct Case {
        std::string straat;  // "<null>": left out
        std::string plaats;
        int32_t failure;
        std::string description;
    };
    // Straat holds 3 characters: "ééé" fits although it takes 6 bytes in UTF-8, and "éééé" is one
    // character too long. An empty Plaats passes where an empty Straat does not, because only
    // Plaats allows zero length.
    const Case cases[] = {
        {"abc", "", 0, ""},
        {"ééé", "x", 0, ""},  // characters are counted, not bytes
        {"abcd", "x", failures::kFieldTooSmall,
         "Het veld is te klein voor de hoeveelheid gegevens (Adres.Straat)"},
        {"éééé", "x", failures::kFieldTooSmall,
         "Het veld is te klein voor de hoeveelheid gegevens (Adres.Straat)"},
        {"", "x", failures::kZeroLengthString,
         "Het veld mag geen lege tekenreeks zijn (Adres.Straat)"},
        {"<null>", "x", failures::kFieldRequired,
         "Het veld moet een waarde hebben (Null is niet toegestaan) (Adres.Straat)"},
    };
    int64_t saved = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.straat);
        auto rs = db().OpenRecordset("Adres", recordset_type::kTable);
        rs->AddNew();
        // Leaving the field out keeps it null, which is a different refusal from an empty text.
        if (c.straat != "<null>")
            rs->SetFieldValue("Straat", c.straat);
        rs->SetFieldValue("Plaats", c.plaats);
        // An Update that succeeds is expected to give number 0 and an empty description, so
        // accepted and refused cases share the same two checks.
        const FailureRecord refusal = failureRecordOf([&] { rs->Update(); });
        EXPECT_EQ(refusal.number, c.failure);
        EXPECT_EQ(refusal.description, c.description);
        saved += c.failure == 0 ? 1 : 0;
        rs->Close();
    }
    // Only the first two cases expect no failure, so two rows must exist; a refused Update may not
    // leave a row behind.
    EXPECT_EQ(rowCount("Adres"), saved);
}

// Reserved names are hidden in whatever case they are written, and on both engines. A lookup or an
// open answers as if the table did not exist, while creating one is refused as an invalid name.
TEST_P(EngineTest, CatalogAndSqliteTablesAreOutOfReachOfTableNames) {
    addRow({{"Naam", "Jan"}});  // the catalog tables exist by now
    for (const std::string name : {"MSysFields", "msysfields", "MSYSRELATIONS", "MSysJournal",
                                   "sqlite_schema", "SQLITE_MASTER", "sqlite_sequence"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failureOf([&] { db().TableDefs(name); }), failures::kItemNotFound);
        EXPECT_EQ(failureOf([&] { db().OpenRecordset(name, recordset_type::kTable); }),
                  failures::kTableNotFound);
        EXPECT_EQ(failureOf([&] { db().CreateTableDef(name); }), failures::kInvalidName);
        // Quoting the name inside a SELECT must not get round the rule, so the SQL route is tried
        // as well as the table route.
        EXPECT_EQ(failureOf([&] {
                      db().OpenRecordset("SELECT * FROM " + quotedName(name),
                                         recordset_type::kSnapshot);
                  }),
                  failures::kTableNotFound);
    }
    // These tables do not exist, which shows that the prefix itself is reserved and not just the
    // names in use.
    EXPECT_EQ(failureOf([&] { db().CreateTableDef("MSysNieuw"); }), failures::kInvalidName);
    EXPECT_EQ(failureOf([&] { db().CreateTableDef("sqlite_nieuw"); }), failures::kInvalidName);
}

// The double quote in the table name would end a quoted SQL identifier, and the single quote in
// the value would end a text literal. If either were pasted in unescaped, the rest would run as
// SQL and drop Persoon.
TEST_P(EngineTest, NamesAreTakenAsTheyAreNeverAsSql) {
    const std::string hostile = "Robert\"); DROP TABLE Persoon; -- [x] 'y'";
    makeTable(hostile, {{"a\"b'; --", field_type::kText, 50}});
    auto rs = db().OpenRecordset(hostile, recordset_type::kTable);
    rs->AddNew();
    rs->SetFieldValue("a\"b'; --", "waarde'); DROP TABLE Persoon; --");
    rs->Update();
    rs->MoveLast();
    EXPECT_EQ(rs->FieldValue("a\"b'; --"), Variant("waarde'); DROP TABLE Persoon; --"));
    rs->Close();
    EXPECT_EQ(rowCount(hostile), 1);
    // The name must also come back unchanged from the catalog, as read by a new connection.
    EXPECT_EQ(reopen().database->TableDefs(hostile)->Name(), hostile);
    EXPECT_EQ(rowCount("Persoon"), 0);  // still there

    // Refused are the empty name, control characters, an embedded NUL and bytes that are not valid
    // UTF-8. The literal with \x01 is split because b is a hex digit and would join the escape.
    // The one with \0 passes its length, 3, because the constructor would otherwise stop at the
    // NUL.
    for (const std::string& bad :
         {std::string(""),
          std::string("a\x01"
                      "b"),
          std::string("a\0b", 3), std::string("a\nb"), std::string("\xff\xfe")}) {
        EXPECT_EQ(failureOf([&] { db().CreateTableDef(bad); }), failures::kInvalidName);
        auto table = db().TableDefs("Persoon");
        EXPECT_EQ(failureOf([&] { table->CreateField(bad, field_type::kText, 10); }),
                  failures::kInvalidName);
        // The name is checked on creation for tables, fields and relations alike, before anything
        // is appended.
        EXPECT_EQ(failureOf([&] { db().CreateRelation(bad, "Persoon", "Persoon", 2); }),
                  failures::kInvalidName);
    }
}

// Each action runs as a whole inside failureOf, so the expected number may come from whichever
// step in it fails first. Nothing may be left in the database afterwards.
TEST_P(EngineTest, DefinitionsThatCannotBeMadeAreRefused) {
    struct Case {
        std::string what;
        std::function<void()> action;
        int32_t failure;
    };
    // Looks the table up anew on each call, so no case works on a definition object that an
    // earlier case has touched. It also means that a field created from one lookup is appended
    // through another.
    auto table = [&] { return db().TableDefs("Persoon"); };
    const std::vector<Case> cases = {
        {"table exists, other case", [&] { makeTable("PERSOON", {}); }, failures::kTableExists},
        {"field exists, other case",
         [&] { table()->AppendField(table()->CreateField("naam", field_type::kText, 5)); },
         failures::kDuplicateField},
        {"type 3", [&] { table()->CreateField("X", 3, 2); }, failures::kInvalidFieldType},
        {"text size 0", [&] { table()->CreateField("X", field_type::kText, 0); },
         failures::kInvalidArgument},
        {"text size 256", [&] { table()->CreateField("X", field_type::kText, 256); },
         failures::kInvalidArgument},
        {"auto-increment text",
         [&] { table()->CreateField("X", field_type::kText, 5)->SetAttributes(16); },
         failures::kInvalidArgument},
        {"auto-increment added to a table",
         [&] {
             // 17 is what the table's own Id reads back as its attributes, so this tries to add a
             // second field of that kind to a table that is already stored.
             auto field = table()->CreateField("X", field_type::kLong, 4);
             field->SetAttributes(17);
             table()->AppendField(field);
         },
         failures::kOperationNotSupported},
        {"validation rule",
         [&] { table()->CreateField("X", field_type::kLong, 4)->SetValidationRule(">0"); },
         failures::kOperationNotSupported},
        {"setting of an appended field", [&] { table()->Fields("Naam")->SetRequired(true); },
         failures::kOperationNotSupported},
        {"table without fields", [&] { db().AppendTableDef(db().CreateTableDef("Leeg")); },
         failures::kNoFieldDefined},
        {"table appended twice", [&] { db().AppendTableDef(table()); }, failures::kTableExists},
        {"default that does not convert",
         [&] { table()->CreateField("X", field_type::kLong, 4)->SetDefaultValue("nul"); },
         failures::kDataTypeConversion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failureOf(c.action), c.failure);
    }
    // A new connection reads the stored definition, so a field X that was written before its
    // refusal would show up here.
    auto other = reopen();
    auto fields = other.database->TableDefs("Persoon");
    EXPECT_EQ(failureOf([&] { fields->Fields("X"); }), failures::kItemNotFound);
    EXPECT_EQ(failureOf([&] { db().TableDefs("Leeg"); }), failures::kItemNotFound);
}

// Settings are made on a loose field, appended with it, and read back through another connection
// to show that they were stored.
TEST_P(EngineTest, OptionalFieldSettingsAreKeptAndTheDefaultFillsNewRows) {
    auto table = db().TableDefs("Persoon");
    auto field = table->CreateField("Land", field_type::kText, 20);
    field->SetValidationText("Een land");
    field->SetDefaultValue("NL");
    field->SetOrdinalPosition(7);
    // An empty validation rule is accepted as no rule, whereas ">0" is refused in the test of
    // definitions that cannot be made.
    field->SetValidationRule("");
    table->AppendField(field);

    auto kept = reopen().database->TableDefs("Persoon")->Fields("Land");
    EXPECT_EQ(kept->ValidationText(), "Een land");
    EXPECT_EQ(kept->DefaultValue(), Variant("NL"));
    EXPECT_EQ(kept->OrdinalPosition(), 7);
    EXPECT_EQ(kept->ValidationRule(), "");

    auto rs = db().OpenRecordset("Persoon", recordset_type::kTable);
    rs->AddNew();
    // The default is already visible after AddNew, before the row is saved. This row is then saved
    // with no field set at all, so NL can only come from the default.
    EXPECT_EQ(rs->FieldValue("Land"), Variant("NL"));
    rs->Update();
    rs->AddNew();
    rs->SetFieldValue("Land", "BE");
    rs->Update();
    rs->Close();
    // Ordering by Id puts the NL row first and the BE row last. The snapshot opens on its first
    // row, so NL can be read without a move.
    auto rows = db().OpenRecordset("SELECT \"Land\" FROM \"Persoon\" ORDER BY \"Id\"",
                                   recordset_type::kSnapshot);
    EXPECT_EQ(rows->FieldValue("Land"), Variant("NL"));
    rows->MoveLast();
    EXPECT_EQ(rows->FieldValue("LAND"), Variant("BE"));
}

// A relation is built as a loose object, filled with pairs of a field and its foreign field, and
// stored by AppendRelation. The order of the pairs has to survive storage, since they are read
// back by index.
TEST_P(EngineTest, RelationsKeepTheirFieldPairsInOrder) {
    makeTable("Adres",
              {{"Id_Owner", field_type::kLong, 4}, {"ElemType_Owner", field_type::kText, 24}});
    // Both ends of a pair must exist when the relation is appended, so Persoon gets its ElemType
    // field first.
    db().TableDefs("Persoon")->AppendField(
        db().TableDefs("Persoon")->CreateField("ElemType", field_type::kText, 24));
    auto relation = db().CreateRelation("PersoonAdres", "Persoon", "Adres", 16777218);
    relation->AppendField(relation->CreateField("Id"));
    // The foreign name can still be set after the pair is appended, because the relation itself is
    // not stored yet. Once it is, the same call is refused, as the loop below checks.
    relation->Fields(0)->SetForeignName("Id_Owner");
    relation->AppendField(relation->CreateField("ElemType"));
    relation->Fields(1)->SetForeignName("ElemType_Owner");
    db().AppendRelation(relation);

    for (auto& database : {opened_.database, reopen().database}) {
        ASSERT_EQ(database->RelationCount(), 1);
        auto kept = database->Relations("persoonadres");
        // Compares pointers: looking a relation up by name and by position must give the same
        // object, not two equal copies.
        EXPECT_EQ(kept, database->RelationAt(0));
        EXPECT_EQ(kept->Name(), "PersoonAdres");
        EXPECT_EQ(kept->Table(), "Persoon");
        EXPECT_EQ(kept->ForeignTable(), "Adres");
        EXPECT_EQ(kept->Attributes(), 16777218);
        ASSERT_EQ(kept->FieldCount(), 2);
        EXPECT_EQ(kept->Fields(0)->Name(), "Id");
        EXPECT_EQ(kept->Fields(0)->ForeignName(), "Id_Owner");
        EXPECT_EQ(kept->Fields(1)->Name(), "ElemType");
        EXPECT_EQ(kept->Fields(1)->ForeignName(), "ElemType_Owner");
        // Positions count from 0, so with two pairs index 2 is just past the end.
        EXPECT_EQ(failureOf([&] { kept->Fields(2); }), failures::kItemNotFound);
        EXPECT_EQ(failureOf([&] { kept->Fields(0)->SetForeignName("x"); }),
                  failures::kOperationNotSupported);
    }

    struct Case {
        std::string name, table, foreignTable, field, foreignField;
        int32_t attributes;
        int32_t failure;
    };
    // Each row has one thing wrong: a name that differs only in case from the stored one,
    // attributes 0, an unknown foreign table, an unknown field, or an unknown foreign field.
    const Case refused[] = {
        {"persoonADRES", "Persoon", "Adres", "Id", "Id_Owner", 2, failures::kObjectExists},
        {"Nieuw", "Persoon", "Adres", "Id", "Id_Owner", 0, failures::kOperationNotSupported},
        {"Nieuw", "Persoon", "Woning", "Id", "Id_Owner", 2, failures::kTableNotFound},
        {"Nieuw", "Persoon", "Adres", "Nummer", "Id_Owner", 2, failures::kItemNotFound},
        {"Nieuw", "Persoon", "Adres", "Id", "Eigenaar", 2, failures::kItemNotFound},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name + " " + c.foreignTable + " " + c.field + " " + c.foreignField);
        auto attempt = db().CreateRelation(c.name, c.table, c.foreignTable, c.attributes);
        attempt->AppendField(attempt->CreateField(c.field));
        attempt->Fields(0)->SetForeignName(c.foreignField);
        // Only AppendRelation is wrapped in failureOf. The steps before it must succeed even with
        // unknown names, because tables and fields are looked up when the relation is appended.
        EXPECT_EQ(failureOf([&] { db().AppendRelation(attempt); }), c.failure);
    }
    // A relation without any field pair is refused too.
    EXPECT_EQ(
        failureOf([&] { db().AppendRelation(db().CreateRelation("Leeg", "Persoon", "Adres", 2)); }),
        failures::kInvalidArgument);
    EXPECT_EQ(db().RelationCount(), 1);
    EXPECT_EQ(failureOf([&] { db().Relations("Nieuw"); }), failures::kItemNotFound);
}

// Recordsets of the dynaset and snapshot types only read: they accept a table name or one SELECT,
// and statements that would change something are refused when they are opened.
TEST_P(EngineTest, QueryRecordsetsReadOnly) {
    addRow({{"Naam", "Jan"}});
    addRow({{"Naam", "Piet"}});
    // A plain table name opened as a dynaset stands on its first row at once, but refuses AddNew.
    auto byName = db().OpenRecordset("persoon", recordset_type::kDynaset);
    EXPECT_EQ(byName->FieldValue("Naam"), Variant("Jan"));
    byName->MoveLast();
    EXPECT_EQ(byName->FieldValue("Id"), Variant(int32_t(2)));
    EXPECT_EQ(failureOf([&] { byName->AddNew(); }), failures::kReadOnly);
    EXPECT_EQ(failureOf([&] { byName->FieldValue("Adres"); }), failures::kItemNotFound);

    // Opening a query that finds nothing is no failure; only reading or moving in it is.
    auto none = db().OpenRecordset("SELECT \"Naam\" FROM \"Persoon\" WHERE \"Id\" > 5",
                                   recordset_type::kSnapshot);
    EXPECT_EQ(failureOf([&] { none->FieldValue("Naam"); }), failures::kNoCurrentRecord);
    EXPECT_EQ(failureOf([&] { none->MoveLast(); }), failures::kNoCurrentRecord);

    std::vector<std::string> changes = {"DELETE FROM \"Persoon\"",
                                        "UPDATE \"Persoon\" SET \"Naam\" = 'x'",
                                        "DROP TABLE \"Persoon\""};
    if (engine() == Engine::Sqlite)
        changes.push_back("PRAGMA writable_schema = 1");
    for (const std::string& sql : changes) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(failureOf([&] { db().OpenRecordset(sql, recordset_type::kSnapshot); }),
                  failures::kReadOnly);
    }
    // Text with a second statement is refused as a whole with a number of its own, not run up to
    // the first semicolon.
    EXPECT_EQ(failureOf([&] {
                  db().OpenRecordset("SELECT 1; DELETE FROM \"Persoon\"",
                                     recordset_type::kSnapshot);
              }),
              failures::kInvalidArgument);
    EXPECT_EQ(failureOf([&] {
                  db().OpenRecordset("SELECT * FROM \"Woning\"", recordset_type::kSnapshot);
              }),
              failures::kTableNotFound);
    EXPECT_EQ(
        failureOf([&] { db().OpenRecordset("SELECT * FROM \"Persoon\"", recordset_type::kTable); }),
        failures::kTableNotFound);  // a table-type recordset never runs SQL text
    EXPECT_EQ(failureOf([&] { db().OpenRecordset("Persoon", 16); }), failures::kInvalidArgument);
    // Both rows are still there, so none of the refused statements took effect before its failure
    // was raised.
    EXPECT_EQ(rowCount("Persoon"), 2);
}

// Writing to a key that exists replaces its text: "a" gets 1 and then 3, and only 3 is kept. A
// missing key reads as nullopt and may be removed without failure.
TEST_P(EngineTest, TheJournalKeepsTextsByKey) {
    EXPECT_EQ(db().JournalEntry("a"), std::nullopt);
    db().RemoveJournalEntry("a");  // nothing to remove
    db().WriteJournalEntry("a", "1");
    db().WriteJournalEntry("b", "2");
    db().WriteJournalEntry("a", "3");
    // Read through another connection, which shows that an entry is stored by the write itself,
    // with no further call.
    EXPECT_EQ(reopen().database->JournalEntry("a"), "3");
    db().RemoveJournalEntry("a");
    EXPECT_EQ(db().JournalEntry("a"), std::nullopt);
    EXPECT_EQ(db().JournalEntry("b"), "2");
}

// Closing the database also closes the table and recordset obtained from it earlier. The shared
// pointers keep these objects alive, so later calls reach them and get a failure.
TEST_P(EngineTest, ClosedObjectsRefuseEveryOperation) {
    auto table = db().TableDefs("Persoon");
    auto rs = db().OpenRecordset("Persoon", recordset_type::kTable);
    db().Close();
    EXPECT_EQ(failureOf([&] { db().TableDefs("Persoon"); }), failures::kObjectClosed);
    EXPECT_EQ(failureOf([&] { db().OpenRecordset("Persoon", 1); }), failures::kObjectClosed);
    EXPECT_EQ(failureOf([&] { table->Fields("Naam"); }), failures::kObjectClosed);
    EXPECT_EQ(failureOf([&] { rs->AddNew(); }), failures::kObjectClosed);
    EXPECT_EQ(failureOf([&] { db().Close(); }), failures::kObjectClosed);

    // The workspace is still open after its database was closed, so this Close succeeds and only
    // the calls after it fail.
    ws().Close();
    EXPECT_EQ(failureOf([&] { ws().BeginTrans(); }), failures::kObjectClosed);
    EXPECT_EQ(failureOf([&] { ws().OpenDatabase(testDatabase().location()); }),
              failures::kObjectClosed);
}

// Runs every case above once for each engine that allEngines() supplies. Cases whose engine cannot
// be tested are skipped in SetUp, not failed.
INSTANTIATE_TEST_SUITE_P(Engines, EngineTest, allEngines(), engineName);

}  // namespace
}  // namespace quandrel::testing
