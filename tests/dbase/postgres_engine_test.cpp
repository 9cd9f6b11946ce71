// What only the PostgreSQL engine does: psql held to the same rules, tables made by psql, the
// limits of its names, tables qualified with their schema, a lost session, and where the
// password comes from. (What both engines do is in engine_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dbase/engine_failures.h"
#include "dbase/postgres/postgres_engine.h"
#include "dbase_logged/schema_operations.h"
#include "dbase_support.h"
#include "engine_fixture.h"

namespace quandrel::testing {
namespace {

using namespace dbase;
namespace failures = dbase::failures;

class PostgresEngineTest : public EngineDbaseTest {
  protected:
    void SetUp() override {
        EngineDbaseTest::SetUp();
        if (IsSkipped())
            return;
        makeTable("Persoon", {{"Naam", field_type::kText, 5}, {"Leeftijd", field_type::kLong, 4}});
    }
    void addRow(Database& database, const std::string& naam) {
        auto rs = database.OpenRecordset("Persoon", recordset_type::kTable);
        rs->AddNew();
        rs->SetFieldValue("Naam", naam);
        rs->Update();
        rs->Close();
    }
};

TEST_P(PostgresEngineTest, OtherSessionsAreRefusedTheSameValues) {
    const struct {
        std::string sql;
        std::string refusal;  // part of the server's message
    } cases[] = {
        {"INSERT INTO \"Persoon\" (\"Naam\") VALUES ('abcdef')", "Naam: size"},
        {"INSERT INTO \"Persoon\" (\"Naam\") VALUES ('')", "Naam: zero length"},
        {"INSERT INTO \"Persoon\" (\"Leeftijd\") VALUES (3000000000)", "out of range"},
        // The server numbers every row: a number of another program's could meet a later one.
        {"INSERT INTO \"Persoon\" (\"Id\", \"Naam\") VALUES (7, 'a')", "\"Id\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const std::string refused = testDatabase().execute(c.sql);
        EXPECT_NE(refused.find(c.refusal), std::string::npos) << refused;
    }
    EXPECT_EQ(rowCount("Persoon"), 0);
    // A row another program adds is numbered by the server as the component's rows are.
    ASSERT_EQ(testDatabase().execute("INSERT INTO \"Persoon\" (\"Naam\") VALUES ('a')"), "");
    auto rs = db().OpenRecordset("Persoon", recordset_type::kTable);
    rs->AddNew();
    rs->Update();
    rs->MoveLast();
    const Variant own = rs->FieldValue("Id");
    EXPECT_EQ(testDatabase().query("SELECT count(DISTINCT \"Id\") FROM \"Persoon\""),
              (Rows{{"2"}}));
    EXPECT_GT(own.toLong(), 0);
}

TEST_P(PostgresEngineTest, TablesMadeOutsideTheComponentAreSeenWithTheirColumns) {
    ASSERT_EQ(testDatabase().execute(
                  "CREATE TABLE \"Extern\" (\"Nr\" integer GENERATED ALWAYS AS IDENTITY PRIMARY "
                  "KEY, \"Tekst\" varchar(10), \"Bedrag\" double precision, \"Vast\" text NOT "
                  "NULL)"),
              "");
    auto table = db().TableDefs("extern");
    EXPECT_EQ(table->Fields("Nr")->Type(), field_type::kLong);
    EXPECT_EQ(table->Fields("Nr")->Attributes(), 17);
    EXPECT_EQ(table->Fields("Tekst")->Type(), field_type::kMemo);
    EXPECT_EQ(table->Fields("Bedrag")->Type(), field_type::kDouble);
    EXPECT_TRUE(table->Fields("Vast")->Required());

    auto rs = db().OpenRecordset("Extern", recordset_type::kTable);
    rs->AddNew();
    rs->SetFieldValue("Tekst", "");
    rs->SetFieldValue("Bedrag", "2.5");
    const FailureRecord missing = failureRecordOf([&] { rs->Update(); });
    EXPECT_EQ(missing.number, failures::kFieldRequired);
    EXPECT_EQ(missing.description,
              "Het veld moet een waarde hebben (Null is niet toegestaan) (Extern.Vast)");
    rs->SetFieldValue("Tekst", "elf tekens!");
    rs->SetFieldValue("Vast", "v");
    EXPECT_EQ(failureOf([&] { rs->Update(); }), failures::kFieldTooSmall);
    rs->SetFieldValue("Tekst", "");
    rs->Update();
    rs->MoveLast();
    // Numbered by the table's own sequence, which refused rows may have used up numbers of.
    EXPECT_EQ(rs->FieldValue("Nr").toText(),
              testDatabase().query("SELECT max(\"Nr\") FROM \"Extern\"")[0][0]);
    EXPECT_EQ(rs->FieldValue("Bedrag"), Variant(2.5));
}

// Many rows of one table go to the server together (by COPY): each value is stored as its row's
// own insert would store it, in the component's tables and in tables made outside it (integers of
// other sizes, varchar, double precision, date); a row refused among them fails the transaction
// with its own failure, and nothing of it is stored.
TEST_P(PostgresEngineTest, RowsSentTogetherAreStoredAsEachAloneAndARefusedOneIsTold) {
    ASSERT_EQ(testDatabase().execute(
                  "CREATE TABLE \"Extern\" (\"Id\" integer GENERATED ALWAYS AS IDENTITY PRIMARY "
                  "KEY, \"Tekst\" varchar(10), \"Bedrag\" double precision, \"Dag\" date, "
                  "\"Groot\" bigint)"),
              "");
    ASSERT_EQ(testDatabase().execute("CREATE TABLE \"Smal\" (\"Id\" integer GENERATED ALWAYS AS "
                                     "IDENTITY PRIMARY KEY, \"Tekst\" varchar(5), \"Groot\" "
                                     "bigint, \"Klein\" smallint)"),
              "");
    // Texts alone: a null sent as an empty text would be stored, not refused and sent again.
    ASSERT_EQ(testDatabase().execute("CREATE TABLE \"Teksten\" (\"Id\" integer GENERATED ALWAYS "
                                     "AS IDENTITY PRIMARY KEY, \"Kort\" varchar(5), \"Lang\" "
                                     "text)"),
              "");
    const Variant null = Variant::null();
    const struct {
        std::string table;
        std::vector<std::string> fields;
        std::vector<std::vector<Variant>> rows;  // written in turn; a null value left out of the
                                                 // first half's rows, set in the second's
        std::vector<std::vector<std::string>> stored;  // the server's text of each ("NULL")
        std::vector<Variant> refused;                  // one row the server refuses
        int32_t refusal;
    } cases[] = {
        {"Persoon",
         {"Naam", "Leeftijd"},
         {{Variant("abcde"), Variant(int32_t(0))},
          {Variant("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"), Variant(int32_t(-2147483647 - 1))},
          {null, Variant(int32_t(2147483647))},
          {Variant("a\tb\\"), null},
          {Variant("12"), Variant(int32_t(-7))}},
         {{"abcde", "0"},
          {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "-2147483648"},
          {"NULL", "2147483647"},
          {"a\tb\\", "NULL"},
          {"12", "-7"}},
         {Variant("zes???"), Variant(int32_t(1))},
         failures::kFieldTooSmall},
        {"Extern",
         {"Tekst", "Bedrag", "Dag", "Groot"},
         {{Variant("tien tekst"), Variant(2.5), Variant("2024-02-29"), Variant(int32_t(5))},
          {Variant("\xC3\xBC"), Variant(-0.1), null, null},
          {null, Variant(1e300), Variant("1999-12-31"), Variant(int32_t(-1))}},
         {{"tien tekst", "2.5", "2024-02-29", "5"},
          {"\xC3\xBC", "-0.1", "NULL", "NULL"},
          {"NULL", "1e+300", "1999-12-31", "-1"}},
         {Variant("elf tekens!"), Variant(1.0), null, null},
         failures::kFieldTooSmall},
        {"Smal",
         {"Tekst", "Groot", "Klein"},
         {{Variant("vijf!"), Variant(int32_t(-5)), Variant(int32_t(-32768))},
          {Variant("\xC3\xBC"), null, Variant(int32_t(32767))},
          {null, Variant(int32_t(2147483647)), null}},
         {{"vijf!", "-5", "-32768"}, {"\xC3\xBC", "NULL", "32767"}, {"NULL", "2147483647", "NULL"}},
         {Variant("zes!!!"), Variant(int32_t(1)), Variant(int32_t(1))},
         failures::kFieldTooSmall},
        {"Teksten",
         {"Kort", "Lang"},
         {{null, Variant("lang")}, {Variant("kort"), null}, {Variant(""), Variant("\\N")}},
         {{"NULL", "lang"}, {"kort", "NULL"}, {"", "\\N"}},
         {Variant("zes!!!"), Variant("")},
         failures::kFieldTooSmall},
    };
    constexpr int kRows = 600;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // The keys the rows were answered with, as text.
        Rows keys;
        auto writeAll = [&](int refusedAt) {
            ws().BeginTrans();
            auto writer = db().OpenRowWriter(c.table);
            for (int i = 0; i < kRows; ++i) {
                const std::vector<Variant>& values =
                    i == refusedAt ? c.refused : c.rows[static_cast<size_t>(i) % c.rows.size()];
                writer->Begin();
                for (size_t f = 0; f < c.fields.size(); ++f) {
                    if (!values[f].isNull() || i >= kRows / 2)
                        writer->Set(writer->Position(c.fields[f]), values[f]);
                }
                keys.push_back({std::to_string(writer->Save())});
            }
        };
        // Refused in the middle of the rows: the row's own failure, nothing stored.
        writeAll(kRows / 2);
        EXPECT_EQ(failureOf([&] {
                      db().SendRows();
                      ws().CommitTrans(0);
                  }),
                  c.refusal);
        ws().Rollback();
        EXPECT_EQ(rowCount(c.table), 0);

        keys.clear();
        writeAll(-1);
        ws().CommitTrans(0);
        EXPECT_EQ(testDatabase().query("SELECT \"Id\" FROM \"" + c.table + "\" ORDER BY \"Id\""),
                  keys);
        std::string columns;
        for (const std::string& field : c.fields)
            columns += (columns.empty() ? "\"" : ", \"") + field + "\"";
        Rows expected;
        for (size_t i = 0; i < c.stored.size(); ++i) {
            expected.push_back(c.stored[i]);
            expected.back().push_back(
                std::to_string((kRows - i + c.stored.size() - 1) / c.stored.size()));
        }
        std::sort(expected.begin(), expected.end());
        Rows stored = testDatabase().query("SELECT " + columns + ", count(*) FROM \"" + c.table +
                                           "\" GROUP BY " + columns);
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, expected);
    }
}

TEST_P(PostgresEngineTest, NamesLongerThanTheServerKeepsAreRefused) {
    const std::string longest(63, 'x');
    const std::string tooLong(64, 'x');
    EXPECT_EQ(failureOf([&] { db().CreateTableDef(tooLong); }), failures::kInvalidName);
    auto table = db().TableDefs("Persoon");
    EXPECT_EQ(failureOf([&] { table->CreateField(tooLong, field_type::kText, 5); }),
              failures::kInvalidName);
    // The longest name fits, and a refusal names its field although its constraint's name is
    // shortened.
    table->AppendField(table->CreateField(longest, field_type::kText, 2));
    auto rs = db().OpenRecordset("Persoon", recordset_type::kTable);
    rs->AddNew();
    rs->SetFieldValue(longest, "abc");
    EXPECT_EQ(failureRecordOf([&] { rs->Update(); }).description,
              "Het veld is te klein voor de hoeveelheid gegevens (Persoon." + longest + ")");
    rs->SetFieldValue(longest, "");
    EXPECT_EQ(failureOf([&] { rs->Update(); }), failures::kZeroLengthString);
}

TEST_P(PostgresEngineTest, TablesAreTheSchemasOwnEvenWhenTheServerHasOneOfThatName) {
    for (const std::string name : {"pg_class", "pg_temp", "information_schema"}) {
        SCOPED_TRACE(name);
        makeTable(name, {{"Naam", field_type::kText, 5}});
        auto rs = db().OpenRecordset(name, recordset_type::kTable);
        rs->AddNew();
        rs->SetFieldValue("Naam", "a");
        rs->Update();
        rs->MoveLast();
        EXPECT_EQ(rs->FieldValue("Id"), Variant(int32_t(1)));
        EXPECT_EQ(testDatabase().query("SELECT count(*) FROM public." + quotedName(name)),
                  (Rows{{"1"}}));
    }
}

// A field the server refuses while a row's refusal waits to be told: the field's failure comes
// at its own append, and the row's is still told by SendRows and the commit.
TEST_P(PostgresEngineTest, AFieldRefusedAfterARefusedRowLeavesTheRowsRefusalToTell) {
    // Made behind the component's back: the name the new field's size rule would have.
    ASSERT_EQ(testDatabase().execute(
                  "ALTER TABLE \"Persoon\" ADD CONSTRAINT \"Extra: size\" CHECK (true)"),
              "");
    ws().BeginTrans();
    auto writer = db().OpenRowWriter("Persoon");
    writer->Begin();
    writer->Set(writer->Position("Naam"), Variant("te lang"));
    writer->Save();
    auto table = db().TableDefs("Persoon");
    EXPECT_EQ(
        failureOf([&] { table->AppendField(table->CreateField("Extra", field_type::kText, 5)); }),
        failures::kObjectExists);
    EXPECT_EQ(failureOf([&] { db().SendRows(); }), failures::kFieldTooSmall);
    EXPECT_EQ(failureOf([&] { ws().CommitTrans(0); }), failures::kFieldTooSmall);
    ws().Rollback();
    EXPECT_EQ(rowCount("Persoon"), 0);
    EXPECT_EQ(testDatabase().query("SELECT count(*) FROM information_schema.columns WHERE "
                                   "table_name = 'Persoon' AND column_name = 'Extra'"),
              (Rows{{"0"}}));
}

// The keys of a table made within the transaction are those its sequence would have handed out,
// also after a deeper level is rolled back, and the sequence is where those draws would have left
// it: another program's row after the commit gets the next key, the session's next row the next
// of those it was handed.
TEST_P(PostgresEngineTest, KeysOfATableMadeWithinTheTransactionAreThoseOfItsSequence) {
    auto write = [&](RowWriter& writer, const char* naam) {
        writer.Begin();
        writer.Set(writer.Position("Naam"), Variant(naam));
        return writer.Save();
    };
    ws().BeginTrans();
    makeTable("Nieuw", {{"Naam", field_type::kText, 10}});
    auto writer = db().OpenRowWriter("Nieuw");
    std::vector<int32_t> keys;
    for (const char* naam : {"a", "b", "c"})
        keys.push_back(write(*writer, naam));
    ws().BeginTrans();
    keys.push_back(write(*writer, "terug"));
    db().SendRows();
    ws().Rollback();
    keys.push_back(write(*writer, "d"));
    ws().CommitTrans(0);
    // Blocks of 1, 2 and 4 keys; after the rollback the blocks start again at 1.
    EXPECT_EQ(keys, (std::vector<int32_t>{1, 2, 3, 4, 8}));
    ASSERT_EQ(testDatabase().execute("INSERT INTO \"Nieuw\" (\"Naam\") VALUES ('ander')"), "");
    ws().BeginTrans();
    std::vector<int32_t> later;
    for (const char* naam : {"e", "f", "g"})
        later.push_back(write(*writer, naam));
    ws().CommitTrans(0);
    EXPECT_EQ(later, (std::vector<int32_t>{10, 11, 12}));
    EXPECT_EQ(testDatabase().query("SELECT \"Id\", \"Naam\" FROM \"Nieuw\" ORDER BY \"Id\""),
              (Rows{{"1", "a"},
                    {"2", "b"},
                    {"3", "c"},
                    {"8", "d"},
                    {"9", "ander"},
                    {"10", "e"},
                    {"11", "f"},
                    {"12", "g"}}));
}

// A table made in a level that is rolled back leaves nothing of its keys: a table of that name
// another program makes meanwhile keeps its own sequence through the commit.
TEST_P(PostgresEngineTest, KeysOfATableWhoseMakingWasRolledBackAreNotSetWithTheCommit) {
    ws().BeginTrans();
    ws().BeginTrans();
    makeTable("Weg", {{"Naam", field_type::kText, 10}});
    {
        auto writer = db().OpenRowWriter("Weg");
        for (const char* naam : {"a", "b", "c"}) {
            writer->Begin();
            writer->Set(writer->Position("Naam"), Variant(naam));
            writer->Save();
        }
        db().SendRows();
    }
    ws().Rollback();
    ASSERT_EQ(testDatabase().execute("CREATE TABLE \"Weg\" (\"Id\" integer GENERATED ALWAYS AS "
                                     "IDENTITY PRIMARY KEY, \"Naam\" text)"),
              "");
    ASSERT_EQ(testDatabase().execute(
                  "INSERT INTO \"Weg\" (\"Naam\") SELECT 'ander' FROM generate_series(1, 5)"),
              "");
    ws().CommitTrans(0);
    ASSERT_EQ(testDatabase().execute("INSERT INTO \"Weg\" (\"Naam\") VALUES ('later')"), "");
    EXPECT_EQ(testDatabase().query("SELECT max(\"Id\") FROM \"Weg\""), (Rows{{"6"}}));
}

// A commit refused undoes the tables the transaction made with their keys, as a rollback does: a
// table of that name another program makes afterwards keeps its own sequence through the next
// commit.
TEST_P(PostgresEngineTest, KeysOfATableWhoseCommitWasRefusedAreNotSetWithTheNextCommit) {
    ws().BeginTrans();
    makeTable("Weg", {{"Naam", field_type::kText, 3}});
    {
        auto writer = db().OpenRowWriter("Weg");
        for (const char* naam : {"a", "b", "c", "vier"}) {
            writer->Begin();
            writer->Set(writer->Position("Naam"), Variant(naam));
            writer->Save();
        }
    }
    EXPECT_EQ(failureOf([&] { ws().CommitTrans(0); }), failures::kFieldTooSmall);
    ws().Rollback();
    ASSERT_EQ(testDatabase().execute("CREATE TABLE \"Weg\" (\"Id\" integer GENERATED ALWAYS AS "
                                     "IDENTITY PRIMARY KEY, \"Naam\" text)"),
              "");
    ASSERT_EQ(testDatabase().execute("INSERT INTO \"Weg\" (\"Naam\") SELECT 'ander' FROM "
                                     "generate_series(1, 5)"),
              "");
    ws().BeginTrans();
    addRow(db(), "Jan");
    ws().CommitTrans(0);
    ASSERT_EQ(testDatabase().execute("INSERT INTO \"Weg\" (\"Naam\") VALUES ('later')"), "");
    EXPECT_EQ(testDatabase().query("SELECT max(\"Id\") FROM \"Weg\""), (Rows{{"6"}}));
}

TEST_P(PostgresEngineTest, ASessionLostWithinATransactionFailsWith3153AndTheNextTransactionWorks) {
    ws().BeginTrans();
    addRow(db(), "Jan");
    const Variant pid =
        db().OpenRecordset("SELECT pg_backend_pid() AS pid", recordset_type::kSnapshot)
            ->FieldValue("pid");
    ASSERT_EQ(testDatabase().execute("SELECT pg_terminate_backend(" + pid.toText() + ")"), "");
    EXPECT_EQ(failureOf([&] { addRow(db(), "Piet"); }), failures::kDatabaseLost);
    EXPECT_EQ(failureOf([&] { ws().CommitTrans(0); }), failures::kNoTransaction);
    ws().Rollback();
    EXPECT_EQ(rowCount("Persoon"), 0);

    ws().BeginTrans();
    addRow(db(), "Kees");
    ws().CommitTrans(0);
    EXPECT_EQ(testDatabase().query("SELECT \"Naam\" FROM \"Persoon\""), (Rows{{"Kees"}}));
}

// A session lost outside a transaction, as long as it stays lost: the tests answer false (a
// missing table's box included) to a caller that leaves the loss to them, and throw it, the box
// a log line, to one that tells it itself.
TEST_P(PostgresEngineTest, TheTestsOnTheDatabaseThrowALossToTheCallerThatTellsIt) {
    const Variant pid =
        db().OpenRecordset("SELECT pg_backend_pid() AS pid", recordset_type::kSnapshot)
            ->FieldValue("pid");
    ASSERT_EQ(testDatabase().execute("SELECT pg_terminate_backend(" + pid.toText() + ")"), "");
    const Variant table("Persoon");
    const Variant field("Naam");
    const std::string missing = "Tabel is niet aanwezig in de database\r\n\r\nTabel=Persoon";

    EXPECT_EQ(TableExists(db(), table, LostDatabase::ToldByStep), kVbFalse);
    boxes().expect(missing, 0, std::nullopt);
    EXPECT_EQ(FieldExists(db(), table, field, kVbTrue, LostDatabase::ToldByStep), kVbFalse);
    // The host's own tests, by number, are always of the first kind.
    const Variant dbNr(int16_t(40));
    EXPECT_EQ(TableExists(dbNr, table), kVbFalse);
    boxes().expect(missing, 0, std::nullopt);
    EXPECT_EQ(FieldExists(dbNr, table, field, kVbTrue), kVbFalse);
    EXPECT_EQ(logText(), "");

    EXPECT_EQ(failureOf([&] { TableExists(db(), table, LostDatabase::ToldByCaller); }),
              failures::kDatabaseLost);
    EXPECT_EQ(
        failureOf([&] { FieldExists(db(), table, field, kVbTrue, LostDatabase::ToldByCaller); }),
        failures::kDatabaseLost);
    EXPECT_EQ(logText(), missing + "\r\n") << "the box of the loss left to the caller";
}

TEST_P(PostgresEngineTest, AServerThatCannotBeReachedFailsWith3151) {
    const FailureRecord failure =
        failureRecordOf([] { postgres::open("postgresql://quandrel@127.0.0.1:1/quandrel"); });
    EXPECT_EQ(failure.number, failures::kServerUnreachable);
    EXPECT_NE(failure.description.find("127.0.0.1"), std::string::npos) << failure.description;
    EXPECT_EQ(failure.description.find('\n'), std::string::npos) << failure.description;
}

TEST(PostgresConnectionString, APasswordInItIsFound) {
    EXPECT_FALSE(postgres::carriesPassword("postgresql://loader@dbhost:5432/quandrel"));
    EXPECT_FALSE(postgres::carriesPassword("host=dbhost dbname=quandrel"));
    EXPECT_TRUE(postgres::carriesPassword("postgresql://loader:geheim@dbhost/quandrel"));
    EXPECT_TRUE(postgres::carriesPassword("postgresql://loader@dbhost/quandrel?password=geheim"));
    EXPECT_TRUE(postgres::carriesPassword("host=dbhost password=geheim"));
    EXPECT_EQ(failureOf([] { postgres::carriesPassword("postgresql://[::1"); }),
              failures::kInvalidArgument);
}

TEST(PostgresServerPlace, OnlyASocketOrALoopbackAddressIsOnThisMachine) {
    const struct {
        const char* host;     // as PQhost answers
        const char* address;  // as PQhostaddr answers
        bool onThisMachine;
    } cases[] = {
        {"/var/run/postgresql", "", true},
        {"/tmp", "", true},
        {"@quandrel", "", true},  // a socket in the abstract namespace
        {"", "", true},
        {"localhost", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.1", true},
        {"dbhost", "127.0.1.1", true},
        {"127.255.255.254", "127.255.255.254", true},
        {"localhost", "::1", true},
        {"dbhost", "::ffff:127.0.0.1", true},
        {"127.0.0.1", "", true},
        {"::1", "", true},
        {"dbhost", "192.0.2.10", false},
        {"localhost", "192.0.2.10", false},  // the name does not decide, the address does
        {"/tmp", "192.0.2.10", false},       // hostaddr beside a socket directory: TCP
        {"dbhost", "128.0.0.1", false},
        {"dbhost", "126.255.255.255", false},
        {"dbhost", "10.0.0.1", false},
        {"dbhost", "2001:db8::1", false},
        {"dbhost", "::ffff:192.0.2.10", false},
        {"dbhost", "fe80::1%eth0", false},
        {"dbhost", "", false},
        {"192.0.2.10", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " at " + c.address);
        EXPECT_EQ(postgres::onThisMachine(c.host, c.address), c.onThisMachine);
    }
}

// Only the PostgreSQL instance: the fixture's engine parameter keeps the suite's skip message.
INSTANTIATE_TEST_SUITE_P(Engines, PostgresEngineTest, ::testing::Values(Engine::Postgres),
                         engineName);

}  // namespace
}  // namespace quandrel::testing
