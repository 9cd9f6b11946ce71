/*
 * Builds and keeps the SQL text that inserts rows into one table and reads its last row. A catalog
 * record sets the two key flags and the fields through refresh, while fieldsChanged rebuilds the
 * name list and drops the kept statements, so that the next call makes them from the current
 * columns. The statements follow the field order, and whoever binds parameters or reads result
 * columns has to walk the fields in that same order.
 */
#include "dbase/postgres/postgres_table_def.h"

#include "dbase/engine_failures.h"
#include "dbase/postgres/ddl.h"
#include "dbase/postgres/postgres_database.h"

namespace quandrel::dbase::postgres {
namespace {

// Enough for the shapes of rows one table meets; beyond it the statements are made anew.
constexpr size_t kMaxCachedInserts = 64;

}  // namespace

PostgresTableDef::PostgresTableDef(std::weak_ptr<PostgresDatabase> database, std::string name)
    : EngineTableDef(std::move(database), std::move(name)) {}

std::shared_ptr<PostgresTableDef> PostgresTableDef::existing(
    std::weak_ptr<PostgresDatabase> database, const TableRecord& record) {
    auto table = std::make_shared<PostgresTableDef>(std::move(database), record.name);
    table->setAppended();
    table->refresh(record);
    return table;
}

const std::string& PostgresTableDef::schema() const {
    return database()->schema();
}

std::shared_ptr<Field> PostgresTableDef::CreateField(const std::string& name, int16_t type,
                                                     int32_t size) {
    checkUsable();
    checkNameLength(name, source::kField);
    return FieldDefinition::create(name, type, size);
}

// `assigned` needs an entry for every field, as it is indexed without a check. It is also the
// cache key, so two rows with the same fields set share one statement. The returned reference
// lasts until the cache is cleared.
const std::string& PostgresTableDef::insertSql(const std::vector<bool>& assigned) {
    auto cached = inserts_.find(assigned);
    if (cached != inserts_.end())
        return cached->second;
    std::vector<std::string_view> columns;
    for (size_t i = 0; i < fields().size(); ++i) {
        // The key is left out even when it is marked, because KeyNumbering describes it
        // separately. With fields Id (key), Name and City and the marks {true, true, false}, only
        // Name is listed.
        if (assigned[i] && static_cast<int>(i) != keyField())
            columns.push_back(fields()[i]->Name());
    }
    std::optional<KeyNumbering> key;
    if (keyField() >= 0) {
        key = KeyNumbering{fields()[static_cast<size_t>(keyField())]->Name(), std::nullopt,
                           identityAlways_};
        if (countedKey_)
            key->counterTable = kCounterTable;
    }
    // The whole cache goes when a 65th shape arrives, which ends the references handed out
    // earlier.
    if (inserts_.size() >= kMaxCachedInserts)
        inserts_.clear();
    return inserts_.emplace(assigned, postgres::insertSql(schema(), Name(), columns, key))
        .first->second;
}

// Columns are listed in field order, so column i of the result belongs to field i;
// TableRecordset::readLastRow counts on that.
const std::string& PostgresTableDef::lastRowSql() {
    if (!lastRow_) {
        std::vector<std::string_view> columns;
        for (const auto& field : fields())
            columns.push_back(field->Name());
        std::optional<std::string_view> key;
        if (keyField() >= 0)
            key = fields()[static_cast<size_t>(keyField())]->Name();
        lastRow_ = postgres::lastRowSql(schema(), Name(), columns, key);
    }
    return *lastRow_;
}

void PostgresTableDef::refresh(const TableRecord& record) {
    countedKey_ = record.countedKey;
    identityAlways_ = record.identityAlways;
    refreshFields(record.name, record.fields);
}

void PostgresTableDef::fieldsChanged() {
    names_.clear();
    for (const auto& field : fields())
        names_.push_back(field->Name());
    forgetStatements();
}

void PostgresTableDef::forgetStatements() {
    inserts_.clear();
    lastRow_.reset();
}

}  // namespace quandrel::dbase::postgres
