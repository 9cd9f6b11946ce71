// Recordset slots: OpenTableRecordset, CloseRecordset and their reports, on a real database in
// slot 40. (The lock dialogue against a second process is in lock_test.cpp.)

#include "dbase_logged/recordset_slots.h"

#include <gtest/gtest.h>

#include "common/failure_numbers.h"
#include "dbase/engine_failures.h"
#include "dbase/registry.h"
#include "dbase_support.h"
#include "engine_fixture.h"

namespace quandrel::testing {
namespace {

using namespace dbase;
namespace failures = dbase::failures;

// Opens and closes numbered recordset slots through the two public calls and checks what each
// attempt leaves behind: the returned number, the message box, the log text and the registry's
// state. A fixture creates the table Persoon in the database of slot 40, and small helpers turn
// plain C++ values into the Variants the calls take. A failed open or close that is handled
// returns -1, while a successful close returns an empty Variant. Expected boxes are announced
// before the call that shows them, and the log is cleared between attempts so that its whole text
// can be compared.
const std::string kCrLf = "\r\n";
const std::string kOpenFailed = "Open tabel of query in database mislukt";
// Colours as logRuns() gives them. In a general failure report the failure itself is red, and the
// text around it stays black.
constexpr int32_t kRed = 255;
constexpr int32_t kBlack = 0;

class RecordsetSlotsTest : public EngineDbaseTest {
  protected:
    // A skip in the base SetUp ends only that function, so the flag has to be tested here;
    // otherwise makeTable would run without a database.
    void SetUp() override {
        EngineDbaseTest::SetUp();
        if (!IsSkipped())
            makeTable("Persoon", {{"Naam", field_type::kText, 20}});
    }

    // OpenTableRecordset as the element store calls it, with the given Booleans.
    Variant open(int32_t dbNr, const std::string& table, bool showMsgBox = true,
                 bool handleKnownErrors = true, bool blankLineFirst = false,
                 int32_t type = recordset_type::kTable) {
        // The database number travels as a 16-bit Variant and the recordset type as a 32-bit one.
        // The narrowing is harmless for the numbers used here, -5 to 41.
        return OpenTableRecordset(Variant(int16_t(dbNr)), Variant(table), Variant(type),
                                  toVbBool(showMsgBox), toVbBool(handleKnownErrors),
                                  toVbBool(blankLineFirst));
    }
    Variant close(int32_t dbNr, int32_t rsNr) {
        return CloseRecordset(Variant(int16_t(dbNr)), Variant(int16_t(rsNr)));
    }
    // Slot numbers are expected as 16-bit Variants, unlike field values such as Id, which are
    // compared as 32-bit ones.
    static Variant number(int16_t n) { return Variant(n); }
};

// The same table may be open in two slots at once, and its name is found whatever its case:
// "persoon" opens Persoon and gets number 2 because 1 is still in use.
TEST_P(RecordsetSlotsTest, AnOpenTableGetsTheLowestFreeNumber) {
    EXPECT_EQ(open(40, "Persoon"), number(1));
    EXPECT_EQ(open(40, "persoon"), number(2));
    EXPECT_TRUE(registry().DbaseRSInUse(40, 1));
    EXPECT_TRUE(registry().DbaseRSInUse(40, 2));
    // Writing a row through slot 2 shows that the slot holds a working recordset and not just a
    // number. MoveLast makes the new row the current one before Id is read; it is the table's
    // first row, so Id is 1.
    auto rs = registry().DbaseRS(40, 2);
    rs->AddNew();
    rs->SetFieldValue("Naam", "Jan");
    rs->Update();
    rs->MoveLast();
    EXPECT_EQ(rs->FieldValue("Id"), Variant(int32_t(1)));
    EXPECT_EQ(close(40, 2), Variant());
    EXPECT_EQ(close(40, 1), Variant());
    EXPECT_EQ(logText(), "");
}

// Zero and negative numbers are caught before any slot is looked up: -5 gives this report, not the
// out-of-range failure that the registry throws for a negative number.
TEST_P(RecordsetSlotsTest, NoDatabaseNumberIsReportedAndTouchesNoSlot) {
    for (int32_t dbNr : {0, -5}) {
        SCOPED_TRACE(dbNr);
        clearLog();
        const std::string text =
            "Er is geen database beschikbaar voor de tabel of SQL:" + kCrLf + "Persoon";
        // With ShowMsgBox the report is a box with a title plus a log entry, and blankLineFirst
        // accounts for the line break at the start of the log.
        boxes().expect(text, 16, kOpenFailed);
        EXPECT_EQ(open(dbNr, "Persoon", true, true, true), number(-1));
        EXPECT_EQ(logText(), kCrLf + kOpenFailed + kCrLf + text + kCrLf);

        clearLog();
        // Without ShowMsgBox a box still appears, with flags 0 and no title to compare, and this
        // time nothing is logged.
        boxes().expect(text, 0, std::nullopt);
        EXPECT_EQ(open(dbNr, "Persoon", false, true, false), number(-1));
        EXPECT_EQ(logText(), "");
    }
    // Slot 0 is a valid registry number, so this lookup does not throw.
    EXPECT_FALSE(registry().DbaseRSInUse(0, 1));
}

TEST_P(RecordsetSlotsTest, FortyRecordsetsAtMostAndAFreedNumberIsHandedOutAgain) {
    // ASSERT, because the rest of the test needs all forty numbers taken.
    for (int16_t n = 1; n <= 40; ++n)
        ASSERT_EQ(open(40, "Persoon"), number(n));

    const std::string text = "Maximum aantal recordsets per database = 40";
    boxes().expect(text, 16, kOpenFailed);
    EXPECT_EQ(open(40, "Persoon", true, true, true), number(-1));
    EXPECT_EQ(logText(), kCrLf + kOpenFailed + kCrLf + text + kCrLf);

    clearLog();
    // ShowMsgBox false does not silence this report: the box comes with 64 instead of 16, and the
    // log gets the bare text without the heading.
    boxes().expect(text, 64, "");
    EXPECT_EQ(open(40, "Persoon", false), number(-1));
    EXPECT_EQ(logText(), text + kCrLf);

    // Freeing a number in the middle tells a search for the lowest free slot from a running
    // counter: 17 comes back, and the next open finds all slots taken again.
    EXPECT_EQ(close(40, 17), Variant());
    EXPECT_EQ(open(40, "Persoon"), number(17));
    boxes().expect(text, 16, kOpenFailed);
    EXPECT_EQ(open(40, "Persoon"), number(-1));
}

TEST_P(RecordsetSlotsTest, AMissingTableHasAReportOfItsOwn) {
    // The text ends in a line break because the database's name follows it. Slot 40 has no name
    // yet, so the first log entry ends in two line breaks.
    const std::string text = "Recordset 'Woning' is niet te openen in database:" + kCrLf;
    boxes().expect(text, 16, "Open Recordset");
    EXPECT_EQ(open(40, "Woning"), number(-1));
    EXPECT_EQ(logText(), "Open Recordset" + kCrLf + text + kCrLf);
    // The failure is kept in the registry even though it was handled, and the slot tried for it
    // stays free.
    EXPECT_EQ(registry().DbaseErrNr(), failures::kTableNotFound);
    EXPECT_EQ(registry().DbaseErrDesc(), "De tabel of query kan niet worden gevonden (Woning)");
    EXPECT_FALSE(registry().DbaseRSInUse(40, 1));

    clearLog();
    // With a name set, the log shows it after the text. ShowMsgBox is false here, so no box is
    // expected and heading and text share one line, joined by a colon.
    registry().setDatabaseName(40, "Hoofd");
    EXPECT_EQ(open(40, "Woning", false, true, true), number(-1));
    EXPECT_EQ(logText(), kCrLf + "Open Recordset: " + text + "Hoofd" + kCrLf);

    // A recordset that opens clears the last failure.
    EXPECT_EQ(open(40, "Persoon"), number(1));
    EXPECT_EQ(registry().DbaseErrNr(), 0);
    EXPECT_EQ(registry().DbaseErrDesc(), "");
}

// Failures without a report of their own end up here, and so does the missing table once
// handleKnownErrors is false. That flag alone decides which report Woning gets.
TEST_P(RecordsetSlotsTest, AnyOtherFailureGetsTheGeneralReport) {
    struct Case {
        std::string what;
        int32_t dbNr;
        std::string table;
        bool handleKnownErrors;
        std::string report;
    };
    // Persoon exists, but slot 39 holds no database, so the first case fails on the empty slot and
    // not on the table. Inside a report a lone carriage return parts the two lines, while the
    // pieces around it are joined with kCrLf.
    const Case cases[] = {
        {"empty database slot", 39, "Persoon", true,
         "Fout # 91 was aangemaakt door Quandrel\rObjectvariabele is niet ingesteld"},
        {"missing table, known errors not handled", 40, "Woning", false,
         "Fout # 3078 was aangemaakt door Quandrel.Database\rDe tabel of query kan niet worden "
         "gevonden (Woning)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearLog();
        boxes().expect(c.report + kCrLf + kCrLf + c.table, 0, "Open Recordset: Fout");
        EXPECT_EQ(open(c.dbNr, c.table, true, c.handleKnownErrors, true), number(-1));
        // The red run includes the line break that ends it. The first run is the blank line asked
        // for by the last argument, and it is gone in the second attempt, which passes false.
        const std::vector<std::pair<std::string, int32_t>> runs = {
            {kCrLf, kBlack},
            {"Open Recordset: " + c.report + kCrLf, kRed},
            {c.table + kCrLf, kBlack}};
        EXPECT_EQ(logRuns(), runs);
        EXPECT_FALSE(registry().DbaseRSInUse(c.dbNr, 1));

        clearLog();  // without ShowMsgBox only the log
        EXPECT_EQ(open(c.dbNr, c.table, false, c.handleKnownErrors, false), number(-1));
        EXPECT_EQ(logText(), "Open Recordset: " + c.report + kCrLf + c.table + kCrLf);
    }
}

// A database that cannot be reached: every operation fails as a broken disk would.
class UnreachableDatabase : public Database {
  public:
    // The name is the one thing that can still be read; the other operations, Close included,
    // throw.
    const std::string& Name() const override { return name_; }
    std::shared_ptr<TableDef> TableDefs(std::string_view) override { fail(); }
    std::shared_ptr<TableDef> CreateTableDef(const std::string&) override { fail(); }
    void AppendTableDef(const std::shared_ptr<TableDef>&) override { fail(); }
    int32_t RelationCount() override { fail(); }
    std::shared_ptr<Relation> RelationAt(int32_t) override { fail(); }
    std::shared_ptr<Relation> Relations(std::string_view) override { fail(); }
    std::shared_ptr<Relation> CreateRelation(const std::string&, const std::string&,
                                             const std::string&, int32_t) override {
        fail();
    }
    void AppendRelation(const std::shared_ptr<Relation>&) override { fail(); }
    std::shared_ptr<Recordset> OpenRecordset(std::string_view, int32_t) override { fail(); }
    std::unique_ptr<RowWriter> OpenRowWriter(std::string_view) override { fail(); }
    std::optional<std::string> JournalEntry(const std::string&) override { fail(); }
    void WriteJournalEntry(const std::string&, const std::string&) override { fail(); }
    void RemoveJournalEntry(const std::string&) override { fail(); }
    std::vector<std::pair<std::string, std::string>> JournalEntries(const std::string&) override {
        fail();
    }
    std::unique_ptr<NameClaim> ClaimName(const std::string&, const std::string&) override {
        fail();
    }
    void Close() override { fail(); }

  private:
    // Marked noreturn so that overrides with a return type can consist of this call alone, without
    // a return statement.
    [[noreturn]] static void fail() {
        throw Failure(
            FailureRecord{3043, "Quandrel.Database", "Schijf- of netwerkfout", "help.chm", 42});
    }
    std::string name_ = "onbereikbaar";
};

TEST_P(RecordsetSlotsTest, ADiskFailureAlsoSaysTheApplicationIsAborted) {
    // Takes the place of the fixture's database in slot 40, so the open below reaches the failing
    // object.
    registerDatabase(Variant(std::shared_ptr<Object>(std::make_shared<UnreachableDatabase>())));
    const std::string report =
        "Fout # 3043 was aangemaakt door Quandrel.Database\rSchijf- of netwerkfout";
    const std::string aborted =
        "Toepassing wordt afgebroken:" + kCrLf + "3043 - Schijf- of netwerkfout";
    // The two boxes come in the opposite order to the log: the abort message is shown first and
    // the general report second, but the log has the report first.
    boxes().expect(aborted, 16, "Onherstelbare applicatiefout");
    boxes().expect(report + kCrLf + kCrLf + "Persoon", 0, "Open Recordset: Fout");
    EXPECT_EQ(open(40, "Persoon"), number(-1));
    // ASSERT guards the index below. The second box is the general report, and it carries the help
    // file and context of the failure thrown.
    ASSERT_EQ(boxes().shown().size(), 2u);
    EXPECT_EQ(boxes().shown()[1].helpFile, "help.chm");
    EXPECT_EQ(boxes().shown()[1].helpContext, 42);
    EXPECT_EQ(logText(), "Open Recordset: " + report + kCrLf + "Persoon" + kCrLf +
                             "Onherstelbare applicatiefout" + kCrLf + aborted + kCrLf);
    EXPECT_EQ(registry().DbaseErrNr(), 3043);
    EXPECT_EQ(registry().DbaseErrDesc(), "Schijf- of netwerkfout");
}

TEST_P(RecordsetSlotsTest, ADatabaseNumberAbove40ReachesTheCaller) {
    // The failure is thrown to the caller instead of becoming -1 with a box. An empty slot within
    // the range, such as 39, does get a report.
    EXPECT_EQ(failureOf([&] { open(41, "Persoon"); }), quandrel::failures::kSubscriptOutOfRange);
    EXPECT_EQ(logText(), "");
}

TEST_P(RecordsetSlotsTest, ClosingTwiceOrAnEmptySlotShowsTheCloseBox) {
    EXPECT_EQ(open(40, "Persoon"), number(1));
    // Holding the first recordset keeps its address from being reused, so the inequality at the
    // end really means a new object.
    auto first = registry().DbaseRS(40, 1);
    EXPECT_EQ(close(40, 1), Variant());
    EXPECT_FALSE(registry().DbaseRSInUse(40, 1));
    EXPECT_EQ(registry().DbaseRS(40, 1), first);  // kept, closed, until the next open

    struct Case {
        int32_t dbNr, rsNr;
        std::string report;
    };
    // In order: a recordset already closed but still in its slot, a slot not opened so far, a
    // recordset number past 40, and a database slot without recordsets. Unlike the open, the close
    // turns the out-of-range failure into a box and -1.
    const Case cases[] = {
        {40, 1,
         "Fout # 3420 was aangemaakt door Quandrel.Recordset\rHet object is ongeldig of niet meer "
         "ingesteld (Persoon: de recordset is gesloten)"},
        {40, 5, "Fout # 91 was aangemaakt door Quandrel\rObjectvariabele is niet ingesteld"},
        {40, 41, "Fout # 9 was aangemaakt door Quandrel\rIndex valt buiten het bereik"},
        {39, 1, "Fout # 91 was aangemaakt door Quandrel\rObjectvariabele is niet ingesteld"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        boxes().expect(c.report, 0, "Open Database: Fout");
        EXPECT_EQ(close(c.dbNr, c.rsNr), number(-1));
    }
    EXPECT_EQ(close(-1, 1), number(-1));  // at once, no box
    // Failing closes are shown but not logged.
    EXPECT_EQ(logText(), "");

    EXPECT_EQ(open(40, "Persoon"), number(1));
    EXPECT_NE(registry().DbaseRS(40, 1), first);
}

TEST_P(RecordsetSlotsTest, AClosedRecordsetLeftInItsSlotDoesNotHoldTheDatabase) {
    EXPECT_EQ(open(40, "Persoon"), number(1));
    EXPECT_EQ(close(40, 1), Variant());
    // Watches the database without owning it, and has to be taken before the fixture's own
    // reference is dropped. Registering empty objects then clears the registry's references to
    // workspace and database.
    std::weak_ptr<Database> database = opened_.database;
    opened_ = {};
    registerWorkspace(Variant(std::shared_ptr<Object>()));
    registerDatabase(Variant(std::shared_ptr<Object>()));
    // The recordset must still be in its slot here, or the expired database would prove nothing
    // about it.
    EXPECT_NE(registry().DbaseRS(40, 1), nullptr);
    EXPECT_TRUE(database.expired());
}

TEST_P(RecordsetSlotsTest, TheRecordsetTypeGoesToTheEngine) {
    // A query instead of a table name, opened as a snapshot. Persoon has no rows yet, so the count
    // is 0.
    EXPECT_EQ(open(40, "SELECT count(*) AS n FROM \"Persoon\"", true, true, false,
                   recordset_type::kSnapshot),
              number(1));
    EXPECT_EQ(registry().DbaseRS(40, 1)->FieldValue("n"), Variant(int32_t(0)));
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordsetSlotsTest, allEngines(), engineName);

}  // namespace
}  // namespace quandrel::testing
