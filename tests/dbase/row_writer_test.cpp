// The row writer on both engines against the table-type recordset: the same rows stored, the
// same failures (number, source and text) at the same step (a row the engine refuses within a
// transaction by SendRows at the latest), the write lock, and a field appended to the table
// between two rows.

#include <gtest/gtest.h>

#include <functional>

#include "common/failure.h"
#include "dbase/engine.h"
#include "dbase/engine_failures.h"
#include "dbase_support.h"
#include "engine_fixture.h"
#include "support/other_writer.h"

namespace quandrel::testing {
namespace {

using namespace dbase;
namespace failures = dbase::failures;

using Values = std::vector<std::pair<std::string, Variant>>;

// What one road made of a row: the failure and the step it came at (0 none, 1 Set, 2 Save),
// and the row as stored.
struct Outcome {
    FailureRecord failure;
    int step = 0;
    Variant id;
    Values stored;
};

class RowWriterTest : public EngineDbaseTest {
  protected:
    void SetUp() override {
        EngineDbaseTest::SetUp();
        if (IsSkipped())
            return;
        makePolis("Polis");
        makePolis("PolisW");
    }

    // Id, a required text Nr of at most 5 that refuses "", a long Bedrag and a memo Notitie
    // with a default.
    void makePolis(const std::string& name) {
        auto table = db().CreateTableDef(name);
        auto id = table->CreateField("Id", field_type::kLong, 4);
        id->SetAttributes(field_attribute::kAutoIncrement | field_attribute::kFixedField);
        table->AppendField(id);
        auto nr = table->CreateField("Nr", field_type::kText, 5);
        nr->SetRequired(true);
        table->AppendField(nr);
        table->AppendField(table->CreateField("Bedrag", field_type::kLong, 4));
        auto notitie = table->CreateField("Notitie", field_type::kMemo, 0);
        notitie->SetDefaultValue(Variant("geen"));
        table->AppendField(notitie);
        db().AppendTableDef(table);
    }

    // The table's last row as a query reads it.
    Values lastRow(const std::string& table, const std::vector<std::string>& fields) {
        auto rows = db().OpenRecordset(table, recordset_type::kSnapshot);
        rows->MoveLast();
        Values row;
        for (const auto& field : fields)
            row.emplace_back(field, rows->FieldValue(field));
        rows->Close();
        return row;
    }

    Outcome throughRecordset(const Values& values, const std::vector<std::string>& fields) {
        Outcome outcome;
        auto rs = db().OpenRecordset("Polis", recordset_type::kTable);
        rs->AddNew();
        for (const auto& [field, value] : values) {
            outcome.failure = failureRecordOf([&] { rs->SetFieldValue(field, value); });
            if (outcome.failure.number != 0) {
                outcome.step = 1;
                return outcome;
            }
        }
        outcome.failure = failureRecordOf([&] {
            rs->Update();
            rs->MoveLast();
            outcome.id = rs->FieldValue("Id");
        });
        if (outcome.failure.number != 0) {
            outcome.step = 2;
            return outcome;
        }
        rs->Close();
        outcome.stored = lastRow("Polis", fields);
        return outcome;
    }

    // With `asText`, text values are set through SetText, the others through Set.
    Outcome throughWriter(RowWriter& writer, const Values& values,
                          const std::vector<std::string>& fields, const std::string& table,
                          bool asText) {
        Outcome outcome;
        writer.Begin();
        for (const auto& [field, value] : values) {
            outcome.failure = failureRecordOf([&] {
                const int32_t position = writer.Position(field);
                if (asText && value.text())
                    writer.SetText(position, *value.text());
                else
                    writer.Set(position, value);
            });
            if (outcome.failure.number != 0) {
                outcome.step = 1;
                return outcome;
            }
        }
        outcome.failure = failureRecordOf([&] {
            const int32_t id = writer.Save();
            db().SendRows();
            outcome.id = Variant(id);
        });
        if (outcome.failure.number != 0) {
            outcome.step = 2;
            return outcome;
        }
        outcome.stored = lastRow(table, fields);
        return outcome;
    }
};

TEST_P(RowWriterTest, TheWriterStoresAndRefusesAsTheRecordsetDoes) {
    struct Case {
        Values values;
        int32_t failure;  // as the writer and the recordset give it
        std::string description;
    };
    const Case cases[] = {
        {{{"Nr", "A1"}, {"Bedrag", "12"}}, 0, ""},
        {{{"nr", "A2"}, {"BEDRAG", double(2.5)}, {"Notitie", "eigen"}}, 0, ""},
        {{{"Nr", int32_t(7)}}, 0, ""},
        {{{"Nr", ""}},
         failures::kZeroLengthString,
         "Het veld mag geen lege tekenreeks zijn (Polis.Nr)"},
        {{{"Nr", "ABCDEF"}},
         failures::kFieldTooSmall,
         "Het veld is te klein voor de hoeveelheid gegevens (Polis.Nr)"},
        {{{"Bedrag", int32_t(3)}},
         failures::kFieldRequired,
         "Het veld moet een waarde hebben (Null is niet toegestaan) (Polis.Nr)"},
        {{{"Nr", std::string("A\0B", 3)}}, failures::kDataTypeConversion, ""},
        {{{"Nr", "A3"}, {"Bedrag", "twaalf"}}, failures::kDataTypeConversion, ""},
        {{{"Id", int32_t(99)}}, failures::kFieldNotUpdatable, ""},
        {{{"Nr", "A4"}, {"Onbekend", "x"}}, failures::kItemNotFound, ""},
        {{{"Nr", "A5"}}, 0, ""},
    };
    const std::vector<std::string> fields = {"Id", "Nr", "Bedrag", "Notitie"};
    for (const auto& [inTransaction, asText] :
         {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        if (inTransaction)
            ws().BeginTrans();
        auto writer = db().OpenRowWriter("PolisW");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.values.front().first + " in transaction " +
                         std::to_string(inTransaction) + " as text " + std::to_string(asText));
            const Outcome expected = throughRecordset(c.values, fields);
            // Within a transaction an engine's refusal may come by SendRows and holds until its
            // level is rolled back: such a row is written in a level of its own.
            const bool ownLevel = inTransaction && expected.step == 2;
            if (ownLevel)
                ws().BeginTrans();
            Outcome written = throughWriter(*writer, c.values, fields, "PolisW", asText);
            if (ownLevel)
                ws().Rollback();
            EXPECT_EQ(written.failure.number, c.failure);
            if (!c.description.empty()) {
                EXPECT_EQ(expected.failure.description, c.description);
            }
            EXPECT_EQ(written.failure.number, expected.failure.number);
            EXPECT_EQ(written.failure.source, expected.failure.source);
            // The tables differ in name only: so do the texts that name them.
            const std::string& text = expected.failure.description;
            std::string renamed = text;
            if (size_t at = renamed.find("Polis"); at != std::string::npos)
                renamed.replace(at, 5, "PolisW");
            EXPECT_EQ(written.failure.description, renamed);
            EXPECT_EQ(written.step, expected.step);
            EXPECT_EQ(written.id, expected.id);
            EXPECT_EQ(written.stored, expected.stored);
        }
        if (inTransaction)
            ws().CommitTrans(0);
    }
    EXPECT_EQ(rowCount("PolisW"), rowCount("Polis"));
    EXPECT_EQ(rowCount("PolisW"), 16);
}

// Within a transaction an engine may send the writer's rows later: a row it refuses is told at
// its own Save or, at the latest, by SendRows, with the failure the recordset gives, and then
// the commit fails with it as well when it came late; rolled back, nothing of it stays.
TEST_P(RowWriterTest, WithinATransactionARefusalIsToldBySendRowsAtTheLatest) {
    const Values refused[] = {{{"Nr", ""}}, {{"Nr", "ABCDEF"}}, {{"Bedrag", int32_t(3)}}};
    const std::vector<std::string> fields = {"Id", "Nr", "Bedrag", "Notitie"};
    for (const Values& values : refused) {
        SCOPED_TRACE(values.front().first + "=" + values.front().second.toText());
        ws().BeginTrans();
        const Outcome expected = throughRecordset(values, fields);
        ASSERT_EQ(expected.step, 2);
        auto writer = db().OpenRowWriter("PolisW");
        auto save = [&](const Values& row) {
            writer->Begin();
            for (const auto& [field, value] : row)
                writer->Set(writer->Position(field), value);
            writer->Save();
        };
        int step = 0;
        FailureRecord told;
        const std::function<void()> steps[] = {
            [&] {
                save({{"Nr", "A1"}});
            },
            [&] { save(values); },
            [&] {
                save({{"Nr", "A2"}});
            },
            [&] { db().SendRows(); },
        };
        for (const auto& action : steps) {
            ++step;
            told = failureRecordOf(action);
            if (told.number != 0)
                break;
        }
        ASSERT_GE(step, 2);
        EXPECT_EQ(told.number, expected.failure.number);
        EXPECT_EQ(told.source, expected.failure.source);
        std::string renamed = expected.failure.description;
        renamed.replace(renamed.find("Polis"), 5, "PolisW");
        EXPECT_EQ(told.description, renamed);
        if (step > 2) {
            EXPECT_EQ(failureRecordOf([&] { ws().CommitTrans(0); }).number, told.number);
        }
        ws().Rollback();
        EXPECT_EQ(rowCount("PolisW"), 0);
    }
}

// A refusal goes with the level whose row it refused: a deeper level rolled back takes it
// back, and the outer level goes on and commits.
TEST_P(RowWriterTest, ARefusalInADeeperLevelRolledBackLeavesTheOuterLevelToCommit) {
    ws().BeginTrans();
    auto writer = db().OpenRowWriter("PolisW");
    auto save = [&](const char* nr) {
        writer->Begin();
        writer->Set(writer->Position("Nr"), Variant(nr));
        writer->Save();
    };
    save("A1");
    ws().BeginTrans();
    const FailureRecord told = failureRecordOf([&] {
        save("");
        db().SendRows();
    });
    EXPECT_EQ(told.number, failures::kZeroLengthString);
    ws().Rollback();
    save("A2");
    ws().CommitTrans(0);
    EXPECT_EQ(rowCount("PolisW"), 2);
}

TEST_P(RowWriterTest, AFieldAppendedBetweenTwoRowsIsWrittenToo) {
    for (bool inTransaction : {false, true}) {
        SCOPED_TRACE("in transaction " + std::to_string(inTransaction));
        const std::string name = inTransaction ? "Later" : "Eerder";
        if (inTransaction)
            ws().BeginTrans();
        // Within the transaction the table is new as well, so that it is made by the writer's
        // open and then altered.
        makeTable(name, {{"Nr", field_type::kText, 10}});
        auto writer = db().OpenRowWriter(name);
        const int32_t nr = writer->Position("Nr");
        writer->Begin();
        writer->Set(nr, Variant("een"));
        const int32_t first = writer->Save();

        auto table = db().TableDefs(name);
        table->AppendField(table->CreateField("Extra", field_type::kLong, 4));
        const int32_t extra = writer->Position("extra");
        writer->Begin();
        writer->Set(nr, Variant("twee"));
        writer->Set(extra, Variant("5"));
        const int32_t second = writer->Save();
        EXPECT_EQ(second, first + 1);
        EXPECT_EQ(lastRow(name, {"Id", "Nr", "Extra"}),
                  (Values{{"Id", second}, {"Nr", "twee"}, {"Extra", int32_t(5)}}));
        writer.reset();
        if (inTransaction)
            ws().CommitTrans(0);
        EXPECT_EQ(rowCount(name), 2);
    }
}

TEST_P(RowWriterTest, OpeningTakesTheWriteLockAsATableRecordsetDoes) {
    EXPECT_EQ(failureOf([&] { db().OpenRowWriter("Geen"); }), failures::kTableNotFound);
    {
        OtherWriter holder(testDatabase(), {"Polis"}, true);
        for (bool inTransaction : {false, true}) {
            SCOPED_TRACE("in transaction " + std::to_string(inTransaction));
            if (inTransaction)
                ws().BeginTrans();
            const FailureRecord locked = failureRecordOf([&] { db().OpenRowWriter("Polis"); });
            EXPECT_EQ(locked.number, failures::kTableLocked);
            EXPECT_EQ(locked.description, "De tabel is vergrendeld door een andere gebruiker");
            if (inTransaction)
                ws().Rollback();
        }
    }
    auto writer = db().OpenRowWriter("Polis");
    writer->Begin();
    writer->Set(writer->Position("Nr"), Variant("vrij"));
    EXPECT_GT(writer->Save(), 0);
}

// Rows after rows that set more fields: a field a row leaves alone is null (or its default) in
// the new row, in the row saved and in the table, whatever an earlier row held there. The
// recordset is not moved between rows, so that each new row may take an earlier one's place.
TEST_P(RowWriterTest, AFieldARowLeavesAloneHoldsNothingOfAnEarlierRow) {
    const std::vector<Values> rows = {
        {{"Nr", "A1"}, {"Bedrag", "1"}, {"Notitie", "eerste"}},
        {{"Nr", "A2"}, {"Bedrag", "2"}, {"Notitie", "tweede"}},
        {{"Nr", "A3"}},
        {{"Nr", "A4"}, {"Bedrag", "4"}},
        {{"Nr", "A5"}},
    };
    const std::vector<std::string> fields = {"Id", "Nr", "Bedrag", "Notitie"};
    for (bool inTransaction : {false, true}) {
        SCOPED_TRACE("in transaction " + std::to_string(inTransaction));
        if (inTransaction)
            ws().BeginTrans();
        auto rs = db().OpenRecordset("Polis", recordset_type::kTable);
        auto writer = db().OpenRowWriter("PolisW");
        for (const Values& row : rows) {
            SCOPED_TRACE(row.front().second.toText());
            rs->AddNew();
            writer->Begin();
            for (const auto& [field, value] : row) {
                rs->SetFieldValue(field, value);
                writer->SetText(writer->Position(field), *value.text());
            }
            const bool setsBedrag = row.size() > 1;
            EXPECT_EQ(rs->FieldValue("Bedrag").isNull(), !setsBedrag);
            EXPECT_EQ(rs->FieldValue("Notitie"), row.size() > 2 ? row[2].second : Variant("geen"));
            rs->Update();
            const int32_t id = writer->Save();
            const Values expected = lastRow("Polis", fields);
            EXPECT_EQ(expected[1].second, row.front().second);
            EXPECT_EQ(expected[2].second.isNull(), !setsBedrag);
            Values written = lastRow("PolisW", fields);
            EXPECT_EQ(written.front().second, Variant(id));
            written.front() = expected.front();
            EXPECT_EQ(written, expected);
        }
        const Values last = lastRow("Polis", fields);
        rs->MoveLast();
        for (const auto& [field, value] : last)
            EXPECT_EQ(rs->FieldValue(field), value) << field;
        rs->Close();
        writer.reset();
        if (inTransaction)
            ws().CommitTrans(0);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RowWriterTest, allEngines(), engineName);

}  // namespace
}  // namespace quandrel::testing
