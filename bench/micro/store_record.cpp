// The store of one record element on a database in memory, and the same row written the
// floor's way (one prepared insert), so that the difference is the import's own cost per row.
#include <benchmark/benchmark.h>

#include <vector>

#include "dbase/registry.h"
#include "dbase/sqlite/sqlite_engine.h"
#include "dbase_logged/recordset_slots.h"
#include "floor/floor_database.h"
#include "hosting/database_location.h"
#include "sample_text.h"
#include "xmlimport/element_rows.h"
#include "xmlimport/import_failure.h"
#include "xmlimport/store_xml.h"

namespace {

using namespace quandrel;

// A database in memory with the head tables, registered as the host's, inside one workspace
// transaction for the benchmark's length.
class ImportInMemory {
  public:
    ImportInMemory() {
        auto [workspace, database] = dbase::sqlite::openInMemory();
        opened_ = {workspace, database};
        apps::ensureHeadTables(opened_);
        dbase::registerWorkspace(Variant(std::static_pointer_cast<Object>(workspace)));
        dbase::registerDatabase(Variant(std::static_pointer_cast<Object>(database)));
        xmlimport::XMLFout() = false;
        workspace->BeginTrans();
    }
    ~ImportInMemory() {
        opened_.workspace->Rollback();
        dbase::resetRegistry();
    }
    ImportInMemory(const ImportInMemory&) = delete;
    ImportInMemory& operator=(const ImportInMemory&) = delete;

    Variant dbNr = int16_t(40);

  private:
    apps::OpenedDatabase opened_;
};

void failOnStoreFailure(benchmark::State& state) {
    if (xmlimport::XMLFout())
        state.SkipWithError("the store failed");
}

// StoreXML as it stores a record element below a head element: the element's whole text in
// a call of its own, owned by a head row. Arguments: leaves, depth of the record's chain.
void StoreRecordElement(benchmark::State& state) {
    const int leaves = static_cast<int>(state.range(0));
    const int depth = static_cast<int>(state.range(1));
    const std::string text = bench::recordText("Niveau01", leaves, depth);
    ImportInMemory import;
    for (auto _ : state) {
        int32_t ownerId = 1;
        xmlimport::StoreXML(import.dbNr, "Niveau01", text, ownerId, "CONTRACT", 2);
        failOnStoreFailure(state);
    }
    state.SetItemsProcessed(state.iterations() * depth);
}
BENCHMARK(StoreRecordElement)->Args({8, 1})->Args({8, 3})->Args({0, 1});

// The row step alone: the row through the file's writer of its table, its Id read back.
void StoreElemRow(benchmark::State& state) {
    const int leaves = static_cast<int>(state.range(0));
    ImportInMemory import;
    int32_t ownerId = 1;
    // The table and its fields, made once by storing one record.
    xmlimport::StoreXML(import.dbNr, "Niveau01", bench::recordText("Niveau01", leaves), ownerId,
                        "CONTRACT", 2);
    std::vector<std::string> names;
    for (int i = 0; i < leaves; ++i)
        names.push_back("Veld" + std::to_string(i + 1));
    std::vector<xmlimport::clsValue> values;
    for (const std::string& name : names)
        values.push_back(
            xmlimport::clsValue::of(name, std::string_view("uitkering machtiging"), {}));
    xmlimport::FileWalk walk({});
    xmlimport::TableRows* rows = nullptr;
    try {
        rows = &walk.rowsOf(*dbase::databaseIn(import.dbNr), "Niveau01", dbase::askOnLock, {});
    } catch (const Failure&) {
        state.SkipWithError("the table's writer did not open");
        return;
    }
    for (auto _ : state) {
        auto id =
            xmlimport::StoreElemRow(*rows, "Niveau01", 1, "CONTRACT", values, walk.decoding());
        benchmark::DoNotOptimize(id);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StoreElemRow)->Arg(8)->Arg(0);

// The same row as the floor writes it: one prepared insert on a table made by the same DDL.
void FloorInsertRow(benchmark::State& state) {
    const int leaves = static_cast<int>(state.range(0));
    bench::FloorDatabase database(":memory:");
    database.createHeadTables();
    database.begin();
    std::vector<std::string> names;
    for (int i = 0; i < leaves; ++i)
        names.push_back("Veld" + std::to_string(i + 1));
    std::vector<bench::Leaf> values;
    for (const std::string& name : names)
        values.push_back({name, "uitkering machtiging"});
    for (auto _ : state) {
        const int64_t id = database.nextId("Niveau01");
        database.insert({"Niveau01", id, 1, "Niveau01", "CONTRACT", &values});
    }
    database.commit();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FloorInsertRow)->Arg(8)->Arg(0);

}  // namespace
