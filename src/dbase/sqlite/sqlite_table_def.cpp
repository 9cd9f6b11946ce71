/*
 * Builds a table's fields from its catalog record and prepares, on first use, the statements that
 * insert its rows and read its last row. The statement methods hand out references into this
 * object, so a statement is to be used before forgetStatements or a full cache ends it. Column
 * names are part of the SQL, which is why a changed table needs new statements.
 */
#include "dbase/sqlite/sqlite_table_def.h"

#include "dbase/engine_failures.h"
#include "dbase/sqlite/ddl.h"
#include "dbase/sqlite/sqlite_database.h"

namespace quandrel::dbase::sqlite {
namespace {

// Enough for the shapes of rows one table meets; beyond it the statements are made anew.
constexpr size_t kMaxCachedInserts = 64;

}  // namespace

SqliteTableDef::SqliteTableDef(std::weak_ptr<SqliteDatabase> database, std::string name)
    : EngineTableDef(std::move(database), std::move(name)) {}

std::shared_ptr<SqliteTableDef> SqliteTableDef::existing(std::weak_ptr<SqliteDatabase> database,
                                                         const TableRecord& record) {
    auto table = std::make_shared<SqliteTableDef>(std::move(database), record.name);
    table->setAppended();
    table->refresh(record);
    return table;
}

std::shared_ptr<Field> SqliteTableDef::CreateField(const std::string& name, int16_t type,
                                                   int32_t size) {
    checkUsable();
    return FieldDefinition::create(name, type, size);
}

// Gives null for a name the table lacks, where fieldIndex answers below zero.
std::shared_ptr<Field> SqliteTableDef::FindField(std::string_view name) {
    checkUsable();
    const int index = fieldIndex(name);
    return index < 0 ? nullptr : fields()[static_cast<size_t>(index)];
}

// The set of assigned fields is the cache key, and `assigned` needs an entry for every field. With
// three fields and {false, true, true} the insert names the second and third, and the next row of
// that shape finds it again.
Statement& SqliteTableDef::insertStatement(const std::vector<bool>& assigned) {
    auto cached = inserts_.find(assigned);
    if (cached != inserts_.end())
        return cached->second;
    std::vector<std::string_view> columns;
    for (size_t i = 0; i < fields().size(); ++i) {
        if (assigned[i])
            columns.push_back(fields()[i]->Name());
    }
    Statement statement =
        database()->connection().prepare(insertSql(Name(), columns), source::kRecordset, Name());
    // Emptied after the preparation, so a prepare that throws leaves the cache as it was.
    // References handed out earlier end here.
    if (inserts_.size() >= kMaxCachedInserts)
        inserts_.clear();
    return inserts_.emplace(assigned, std::move(statement)).first->second;
}

// The columns stand in field order, so that readLastRow can take column i for field i.
Statement& SqliteTableDef::lastRowStatement() {
    if (!lastRow_) {
        std::vector<std::string_view> columns;
        for (const auto& field : fields())
            columns.push_back(field->Name());
        std::optional<std::string_view> key;
        if (keyField() >= 0)
            key = fields()[static_cast<size_t>(keyField())]->Name();
        lastRow_ = database()->connection().prepare(lastRowSql(Name(), columns, key),
                                                    source::kRecordset, Name());
    }
    return *lastRow_;
}

void SqliteTableDef::refresh(const TableRecord& record) {
    refreshFields(record.name, record.fields);
}

void SqliteTableDef::forgetStatements() {
    inserts_.clear();
    lastRow_.reset();
}

}  // namespace quandrel::dbase::sqlite
