/*
 * Carries out the statements that PostgresTableDef builds: insertRow binds the set fields and
 * returns the key, and readLastRow fetches one row as values in field order. Both run on the
 * database's connection, and the table definition decides the SQL while this code supplies
 * matching parameters.
 */
#include "dbase/postgres/table_recordset.h"

#include "dbase/postgres/catalog_store.h"
#include "dbase/postgres/postgres_database.h"

namespace quandrel::dbase::postgres {
namespace {

constexpr const char* kSource = source::kRecordset;

}  // namespace

TableRecordset::TableRecordset(std::shared_ptr<PostgresDatabase> database,
                               std::shared_ptr<PostgresTableDef> table)
    : EngineTableRecordset(std::move(database), std::move(table)) {}

std::optional<Variant> TableRecordset::insertRow(PostgresTableDef& table, const Row& row) {
    Parameters parameters;
    // Parameters must follow the order of the insert's SQL: the counter's key first, then the
    // marked fields without the key field. With a counted key Id and with Name and City set, that
    // makes three parameters: counter key, Name, City.
    if (table.countedKey())
        parameters.text(counterKey(table.Name()));
    for (size_t i = 0; i < table.fields().size(); ++i) {
        if (row.assigned[i] && static_cast<int>(i) != table.keyField())
            parameters.value(row.values[i]);
    }
    Result inserted;
    try {
        inserted = database().connection().run(table.insertSql(row.assigned), parameters, kSource,
                                               tableName(), table.fieldNames());
    } catch (...) {
        // A failed insert may have ended the transaction, so the database is told before the
        // failure travels on.
        database().noticeEndedTransaction();
        throw;
    }
    // Without a key field there is no key to return, whatever the statement answered.
    if (table.keyField() < 0 || inserted.rows() == 0)
        return std::nullopt;
    return inserted.value(0, 0);
}

std::optional<std::vector<Variant>> TableRecordset::readLastRow(PostgresTableDef& table) {
    const Result last = database().connection().run(table.lastRowSql(), kSource, tableName());
    if (last.rows() == 0)
        return std::nullopt;
    std::vector<Variant> values(table.fields().size());
    for (size_t i = 0; i < table.fields().size(); ++i)
        values[i] = last.value(0, static_cast<int>(i));
    return values;
}

}  // namespace quandrel::dbase::postgres
