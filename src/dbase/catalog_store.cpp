/*
 * Builds and runs the SQL that reads and writes the catalog tables, and merges the field settings
 * kept there with the columns the engine's schema reports. A statement is prepared at its first
 * use, kept in a slot of the store and reset before each later run, so its SQL may not vary with a
 * call's arguments; those arrive as bound parameters. Parameters count from 1, result columns from
 * 0. Readers hold a guard that resets the statement when they leave. The methods that record
 * tables, fields and relations neither open a transaction nor raise the version: the caller does
 * both.
 */
#include "dbase/catalog_store.h"

#include <algorithm>
#include <cstdlib>

#include "dbase/engine.h"
#include "dbase/names.h"

namespace quandrel::dbase {
namespace {

// The order is fixed by position in two places: writeStoredFile binds these as parameters 1 to 11,
// storedFiles reads them as columns 0 to 10. The outcome, for one, is parameter 11 and column 10.
// A column added here has to be added in both.
constexpr const char* kStoredFileColumns =
    "name, fingerprint, size, machine, started, ended, rows_per_table, main_id, main_ids, "
    "schema_made, outcome";

// The columns a field's settings are read in, from the table's name on.
constexpr const char* kFieldColumns =
    "table_name, field_name, type, size, attributes, validation_rule, validation_text, "
    "allow_zero_length, default_value, ordinal_position, required";

// The NUL between the parts keeps different pairs apart: without it, table "ab" with field "c" and
// table "a" with field "bc" would share one key. It is appended as a char, since the literal "\0"
// would append nothing.
std::string key(std::string_view table, std::string_view field) {
    return nameKey(table) + '\0' + nameKey(field);
}

// A default kept as text, in the type of its field (a default always has it).
Variant typedDefault(int16_t type, const std::string& text) {
    // Text is read as far as it forms a number, without an error: "12abc" gives 12, and text that
    // starts with no number gives 0.
    switch (type) {
        case field_type::kLong:
            return Variant(static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)));
        case field_type::kDouble:
            return Variant(std::strtod(text.c_str(), nullptr));
        default:
            return Variant(text);
    }
}

// Resets a statement once its rows are read, so that no read of it stays open.
class ReadOf {
  public:
    explicit ReadOf(CatalogStatement& statement) : statement_(statement) {}
    // Runs on an early return and on an exception too, so the readers need no reset of their own.
    ~ReadOf() { statement_.reset(); }
    // A copy would reset the shared statement when it went, while the other guard might still be
    // reading rows.
    ReadOf(const ReadOf&) = delete;
    ReadOf& operator=(const ReadOf&) = delete;
    CatalogStatement* operator->() const { return &statement_; }

  private:
    // Owned by its slot in the store, which has to keep it for as long as the guard lives.
    CatalogStatement& statement_;
};

}  // namespace

// Makes the settings of a column from its kind alone. Whatever is not set here, such as the
// default and the ordinal position, stays as FieldProperties starts out.
FieldProperties foreignField(std::string name, ColumnKind kind, bool required, bool numbered) {
    FieldProperties field;
    field.name = std::move(name);
    field.required = required;
    field.allowZeroLength = true;
    switch (kind) {
        case ColumnKind::Integer:
            field.type = field_type::kLong;
            field.size = 4;
            // Counts for integers alone: `numbered` is ignored for the other kinds.
            if (numbered)
                field.attributes = field_attribute::kAutoIncrement | field_attribute::kFixedField;
            break;
        case ColumnKind::Real:
            field.type = field_type::kDouble;
            field.size = 8;
            break;
        case ColumnKind::Other:
            field.type = field_type::kMemo;
            break;
    }
    return field;
}

// The prefix keeps these rows apart from the row 'version' in the same table: even a table named
// "version" gets a key that starts with "counter:".
std::string counterKey(std::string_view table) {
    return "counter:" + nameKey(table);
}

// The dialect is the store's own constant copy. Kept statements are written from it once, so a
// dialect that changed later would no longer fit them.
CatalogStore::CatalogStore(Backend& backend, CatalogDialect dialect, CatalogSchema& schema)
    : backend_(backend), dialect_(std::move(dialect)), schema_(schema) {}

// The SQL, the use and the origin count at the first call for a slot only; later calls get the
// statement already there. Two texts that differ therefore need two slots, as fieldsOf_ and
// allFields_ have. Callers bind their parameters again for each run.
template <typename MakeSql>
CatalogStatement& CatalogStore::statement(std::unique_ptr<CatalogStatement>& slot, MakeSql&& sql,
                                          StatementUse use, const char* origin) {
    if (slot)
        slot->reset();
    else
        slot = backend_.prepare(sql(), origin, use);
    return *slot;
}

// Empties the slots, so that the next use of each prepares its statement anew. References and
// pointers handed out before, by journalRead or versionsRead, are dead afterwards. A slot added to
// the class has to be added to this list as well.
void CatalogStore::forgetStatements() {
    for (auto* slot : {&mark_,           &versions_,        &fieldsOf_,
                       &allFields_,      &relations_,       &relationFields_,
                       &forgetFields_,   &forgetCounter_,   &insertField_,
                       &insertRelation_, &insertPair_,      &raiseVersion_,
                       &journalRead_,    &journalWrite_,    &journalRemove_,
                       &journalPrefix_,  &storedFileWrite_, &storedFiles_[0],
                       &storedFiles_[1], &storedFiles_[2]}) {
        // This is the reset of the unique_ptr, which destroys the statement; the one in
        // statement() readies it for another run.
        slot->reset();
    }
}

std::string CatalogStore::table(std::string_view name) const {
    // Schema and name are quoted apart, because a dot within one pair of quotes would be part of a
    // single name.
    if (dialect_.schema.empty())
        return quoteIdentifier(name);
    return quoteIdentifier(dialect_.schema) + "." + quoteIdentifier(name);
}

// With the mark "$", number 2 gives "$2". Being numbered, one parameter can stand in several
// places of a statement and be bound once, as in journalEntries.
std::string CatalogStore::parameter(int number) const {
    return dialect_.parameterMark + std::to_string(number);
}

// With the mark "$", a count of 3 gives "$1, $2, $3".
std::string CatalogStore::parameters(int count) const {
    std::string list;
    for (int number = 1; number <= count; ++number)
        list += (number == 1 ? "" : ", ") + parameter(number);
    return list;
}

// The columns have to start with those of the key, and at least one more must follow, or the list
// after SET would be empty. For "key" and "value" with one key column, the conflict target is
// "key" and the update is "value = EXCLUDED.value". The table needs a unique constraint on the key
// columns in both forms.
std::string CatalogStore::upsert(std::string_view tableName,
                                 const std::vector<std::string_view>& columns, size_t keys) const {
    std::string names;
    for (std::string_view column : columns)
        names += (names.empty() ? "" : ", ") + std::string(column);
    const std::string values =
        " (" + names + ") VALUES (" + parameters(static_cast<int>(columns.size())) + ")";
    // This form does not name the key: the table's own unique constraints decide which row is
    // replaced, and `keys` goes unused.
    if (dialect_.upsert == CatalogDialect::Upsert::ReplaceRow)
        return "INSERT OR REPLACE INTO " + table(tableName) + values;
    std::string target, updates;
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string column(columns[i]);
        if (i < keys)
            target += (target.empty() ? "" : ", ") + column;
        else
            updates += (updates.empty() ? "" : ", ") + column + " = EXCLUDED." + column;
    }
    return "INSERT INTO " + table(tableName) + values + " ON CONFLICT (" + target +
           ") DO UPDATE SET " + updates;
}

// The SQL has to name the matching column by the same flag: the key column where the dialect has
// them, else the column of the name itself. A folded key compared with a plain name column could
// miss its row.
void CatalogStore::bindKey(CatalogStatement& statement, int index, std::string_view name) const {
    if (dialect_.keyColumns)
        statement.bindText(index, nameKey(name));
    else
        statement.bindText(index, name);
}

// --- reading ---

std::map<std::string, FieldProperties> CatalogStore::fieldSettings(const std::string* tableName) {
    // A null `tableName` asks for the settings of all tables. The two forms differ in their SQL,
    // so each has its own slot.
    const std::string select =
        std::string("SELECT ") + kFieldColumns + " FROM " + table("MSysFields");
    CatalogStatement& query =
        tableName ? statement(fieldsOf_,
                              [&] {
                                  return select + " WHERE " +
                                         (dialect_.keyColumns ? "table_key" : "table_name") +
                                         " = " + parameter(1);
                              })
                  : statement(allFields_, [&] { return select; });
    if (tableName)
        bindKey(query, 1, *tableName);
    ReadOf read(query);
    const std::string_view subject = tableName ? std::string_view(*tableName) : "";
    std::map<std::string, FieldProperties> settings;
    while (read->step(subject)) {
        FieldProperties field;
        field.name = read->text(1);
        field.type = static_cast<int16_t>(read->integer(2));
        field.size = static_cast<int32_t>(read->integer(3));
        field.attributes = static_cast<int32_t>(read->integer(4));
        field.validationRule = read->text(5);
        field.validationText = read->text(6);
        field.allowZeroLength = read->boolean(7);
        // A null leaves the default as FieldProperties starts it, which keeps "no default" apart
        // from a default that is empty text.
        if (!read->isNull(8)) {
            // Kept in the field's type, or as its text where the column holds text only.
            const Variant stored = read->value(8);
            // The type was read above and decides the conversion: for a long field the text "5"
            // comes back as the integer 5. Values that do not arrive as text are taken as they
            // are.
            field.defaultValue = stored.text() ? typedDefault(field.type, *stored.text()) : stored;
        }
        field.ordinalPosition = static_cast<int16_t>(read->integer(9));
        field.required = read->boolean(10);
        // Reading field.name beside the move is sound: std::move only casts, and the field is
        // moved from inside emplace, after the key has been made. Should two rows give the same
        // key, the first stays.
        settings.emplace(key(read->text(0), field.name), std::move(field));
    }
    return settings;
}

// The schema decides which columns there are and in what order; the catalog adds what it knows of
// them. Settings of a column that is gone match nothing and drop out. The table's columns must be
// present, which both callers check first.
TableRecord CatalogStore::record(const SchemaTable& schemaTable,
                                 const std::map<std::string, FieldProperties>& settings) const {
    TableRecord record{schemaTable.name, {}, false, false};
    for (const SchemaColumn& column : *schemaTable.columns) {
        auto setting = settings.find(key(schemaTable.name, column.field.name));
        if (setting != settings.end()) {
            record.fields.push_back(setting->second);
            // The lookup goes by key, so the catalog's spelling of the name may differ from the
            // schema's; the schema's is the one reported.
            record.fields.back().name = column.field.name;
            // Tables of earlier versions count their keys in the catalog.
            if (setting->second.autoIncrement() && !column.numbersItself)
                record.countedKey = true;
        } else {
            // A column without settings is described by the schema alone, and such columns are the
            // ones that can set identityAlways.
            record.fields.push_back(column.field);
            if (column.identityAlways)
                record.identityAlways = true;
        }
    }
    return record;
}

// A table whose columns the schema did not give still gets an entry, with its name and no record.
// The settings of all tables come from one query, which is skipped when no table has columns or
// when the catalog's tables, and so MSysFields, do not exist.
std::vector<TableEntry> CatalogStore::readTables(bool catalogTablesExist) {
    std::vector<SchemaTable> tables = schema_.tables();
    std::erase_if(tables, [](const SchemaTable& found) { return isReservedTableName(found.name); });
    const bool withColumns = std::any_of(tables.begin(), tables.end(),
                                         [](const SchemaTable& found) { return found.columns; });
    std::map<std::string, FieldProperties> settings;
    if (withColumns && catalogTablesExist)
        settings = fieldSettings(nullptr);
    std::vector<TableEntry> entries;
    entries.reserve(tables.size());
    for (const SchemaTable& found : tables) {
        entries.push_back(
            {found.name, found.columns ? std::optional(record(found, settings)) : std::nullopt});
    }
    return entries;
}

// Answers nothing for a reserved name, for a table the schema does not find and for one found
// without its columns. Unlike readTables it asks tablesExist() itself; without the catalog's
// tables the record rests on the schema alone.
std::optional<TableRecord> CatalogStore::readTable(const std::string& name) {
    if (isReservedTableName(name))
        return std::nullopt;
    const std::optional<SchemaTable> found = schema_.table(name);
    if (!found || !found->columns)
        return std::nullopt;
    std::map<std::string, FieldProperties> settings;
    if (tablesExist())
        settings = fieldSettings(&name);
    return record(*found, settings);
}

// Reads in two passes: first the relations, then the field pairs of all of them, each added to its
// relation by key. A pair whose relation was not read is left out.
std::vector<RelationRecord> CatalogStore::readRelations(bool catalogTablesExist) {
    std::vector<RelationRecord> relations;
    if (!catalogTablesExist)
        return relations;
    const std::string relationKey = dialect_.keyColumns ? "relation_key" : "relation";
    // Holds positions rather than pointers, since the vector may move its records as it grows.
    std::map<std::string, size_t> byKey;
    {
        // The block ends this read before the one of the pairs begins.
        ReadOf read(statement(relations_, [&] {
            return std::string("SELECT ") + (dialect_.keyColumns ? "name_key" : "name") +
                   ", name, table_name, foreign_table, attributes "
                   "FROM " +
                   table("MSysRelations") + " ORDER BY " + dialect_.madeOrder;
        }));
        while (read->step()) {
            // Comes before the push_back, so the size is the position the record is about to take:
            // 0 for the first.
            byKey.emplace(nameKey(read->text(0)), relations.size());
            relations.push_back({read->text(1),
                                 read->text(2),
                                 read->text(3),
                                 static_cast<int32_t>(read->integer(4)),
                                 {}});
        }
    }
    // Ordering by position within a relation restores the order in which recordRelation numbered
    // the pairs.
    ReadOf pairs(statement(relationFields_, [&] {
        return "SELECT " + relationKey + ", field_name, foreign_name FROM " +
               table("MSysRelationFields") + " ORDER BY " + relationKey + ", position";
    }));
    while (pairs->step()) {
        auto owner = byKey.find(nameKey(pairs->text(0)));
        if (owner != byKey.end())
            relations[owner->second].fields.emplace_back(pairs->text(1), pairs->text(2));
    }
    return relations;
}

CatalogStatement& CatalogStore::markRead() {
    CatalogStatement& read = statement(
        mark_, [&] { return schema_.markSql(); }, StatementUse::EveryFile);
    // The mark's SQL has to take the schema's name as parameter 1 exactly when the dialect names a
    // schema.
    if (!dialect_.schema.empty())
        read.bindText(1, dialect_.schema);
    return read;
}

CatalogStatement& CatalogStore::versionsTogether() {
    CatalogStatement& read = statement(
        versions_,
        [&] {
            // The mark's query is nested as a single value, so it must give one column and at most
            // one row. Both versions then come from one statement and thus from the same state of
            // the database. Without a 'version' row the second column is null, and the row still
            // comes.
            return "SELECT (" + schema_.markSql() + "), (SELECT value FROM " +
                   table("MSysCatalog") + " WHERE key = 'version')";
        },
        StatementUse::EveryFile);
    if (!dialect_.schema.empty())
        read.bindText(1, dialect_.schema);
    return read;
}

// Empty until readVersions has run with the catalog's tables present, because the joint query
// names MSysCatalog and could not be prepared without it. The store keeps ownership of the
// statement.
std::vector<CatalogStatement*> CatalogStore::versionsRead() {
    if (!lastWithTables_)
        return {};
    return {&versionsTogether()};
}

// Notes which form was read, for versionsRead to offer the same one next time. Without the
// catalog's tables only the mark is read, and the catalog's version stays as CatalogVersions
// starts it.
CatalogVersions CatalogStore::readVersions(bool catalogTablesExist) {
    // Read at every write transaction's begin.
    lastWithTables_ = catalogTablesExist;
    CatalogVersions versions;
    if (catalogTablesExist) {
        ReadOf both(versionsTogether());
        if (both->step()) {
            versions.schema = both->text(0);
            // Null when the catalog has no 'version' row; the version then keeps its initial
            // value.
            if (!both->isNull(1))
                versions.catalog = both->integer(1);
        }
        return versions;
    }
    ReadOf mark(markRead());
    if (mark->step())
        versions.schema = mark->text(0);
    return versions;
}

// --- writing ---

void CatalogStore::recordNewTable(const TableRecord& record) {
    // The old settings go first: recordField replaces fields of the same name, but those of an
    // earlier table that the new one lacks would remain.
    CatalogStatement& forget = statement(forgetFields_, [&] {
        return "DELETE FROM " + table("MSysFields") + " WHERE " +
               (dialect_.keyColumns ? "table_key" : "table_name") + " = " + parameter(1);
    });
    bindKey(forget, 1, record.name);
    forget.runWithNext(record.name);
    // A table made anew counts from 1, as one that never existed.
    CatalogStatement& counter = statement(forgetCounter_, [&] {
        return "DELETE FROM " + table(kCounterTable) + " WHERE key = " + parameter(1);
    });
    counter.bindText(1, counterKey(record.name));
    counter.runWithNext(record.name);
    for (const auto& field : record.fields)
        recordField(record.name, field);
}

// Adds the field's settings or replaces those already kept for the same table and field.
void CatalogStore::recordField(std::string_view tableName, const FieldProperties& field) {
    CatalogStatement& insert = statement(insertField_, [&] {
        std::vector<std::string_view> columns{"table_name",
                                              "field_name",
                                              "type",
                                              "size",
                                              "attributes",
                                              "validation_rule",
                                              "validation_text",
                                              "allow_zero_length",
                                              "default_value",
                                              "ordinal_position",
                                              "required"};
        // The key columns go to the front because upsert takes the first two as the conflict key.
        // Without them, table_name and field_name are that key; with them, both names are among
        // the updated columns, so a new spelling is stored too.
        if (dialect_.keyColumns)
            columns.insert(columns.begin(), {"table_key", "field_key"});
        return upsert("MSysFields", columns, 2);
    });
    // Counts along because the key columns shift the rest: table_name is parameter 3 with them and
    // 1 without. The order below has to follow the column list above.
    int index = 1;
    if (dialect_.keyColumns) {
        insert.bindText(index++, nameKey(tableName));
        insert.bindText(index++, nameKey(field.name));
    }
    insert.bindText(index++, tableName);
    insert.bindText(index++, field.name);
    insert.bindInteger(index++, field.type);
    insert.bindInteger(index++, field.size);
    insert.bindInteger(index++, field.attributes);
    insert.bindText(index++, field.validationRule);
    insert.bindText(index++, field.validationText);
    insert.bindBoolean(index++, field.allowZeroLength);
    insert.bindValue(index++, field.defaultValue);
    insert.bindInteger(index++, field.ordinalPosition);
    insert.bindBoolean(index, field.required);
    insert.runWithNext(tableName);
}

// Plain inserts, unlike recordField: nothing here replaces or removes an earlier relation of the
// same name or its pairs.
void CatalogStore::recordRelation(const RelationRecord& relation) {
    const bool keyed = dialect_.keyColumns;
    CatalogStatement& insert = statement(
        insertRelation_,
        [&] {
            return "INSERT INTO " + table("MSysRelations") + " (" + (keyed ? "name_key, " : "") +
                   "name, table_name, foreign_table, attributes) VALUES (" +
                   parameters(keyed ? 5 : 4) + ")";
        },
        StatementUse::Seldom, source::kRelation);
    int index = 1;
    if (keyed)
        insert.bindText(index++, nameKey(relation.name));
    insert.bindText(index++, relation.name);
    insert.bindText(index++, relation.table);
    insert.bindText(index++, relation.foreignTable);
    insert.bindInteger(index, relation.attributes);
    insert.runWithNext(relation.name);
    for (size_t position = 0; position < relation.fields.size(); ++position) {
        // Prepared in the first round and reset from its slot in the later ones. A relation
        // without fields does not touch it.
        CatalogStatement& pair = statement(
            insertPair_,
            [&] {
                return "INSERT INTO " + table("MSysRelationFields") + " (" +
                       (keyed ? "relation_key" : "relation") +
                       ", position, field_name, foreign_name) VALUES (" + parameters(4) + ")";
            },
            StatementUse::Seldom, source::kRelation);
        bindKey(pair, 1, relation.name);
        // Numbered from 0 in the order of the fields, which pairs them up again in readRelations.
        pair.bindInteger(2, static_cast<int64_t>(position));
        pair.bindText(3, relation.fields[position].first);
        pair.bindText(4, relation.fields[position].second);
        pair.runWithNext(relation.name);
    }
}

// The database does the adding, so the old value need not be read first. The record methods do not
// call this, so a caller that changes the catalog has to. Without a 'version' row the update
// changes nothing.
void CatalogStore::raiseVersion() {
    statement(raiseVersion_, [&] {
        return "UPDATE " + table("MSysCatalog") + " SET value = value + 1 WHERE key = 'version'";
    }).runWithNext();
}

// --- the journal ---

CatalogStatement& CatalogStore::journalRead(const std::string& key) {
    // Hands the statement back bound but not run. One slot serves all keys, so a call for another
    // key resets and rebinds the statement an earlier call returned.
    CatalogStatement& read = statement(
        journalRead_,
        [&] {
            return "SELECT value FROM " + table("MSysJournal") + " WHERE key = " + parameter(1);
        },
        StatementUse::EveryFile);
    read.bindText(1, key);
    return read;
}

// No value means that there is no such entry; an entry with empty text gives an empty string
// instead.
std::optional<std::string> CatalogStore::journalEntry(const std::string& key) {
    ReadOf read(journalRead(key));
    if (!read->step())
        return std::nullopt;
    // The result is made before the guard's destructor runs, so the text is taken while the row is
    // still current.
    return read->text(0);
}

// An entry already under this key gets the new value, so a key has one entry at most.
void CatalogStore::writeJournalEntry(const std::string& key, const std::string& value) {
    CatalogStatement& write = statement(
        journalWrite_,
        [&] {
            return upsert("MSysJournal", {"key", "value"}, 1);
        },
        StatementUse::EveryFile);
    write.bindText(1, key);
    write.bindText(2, value);
    write.send();
}

// A key without an entry is no error: the delete then matches no row.
void CatalogStore::removeJournalEntry(const std::string& key) {
    CatalogStatement& remove = statement(
        journalRemove_,
        [&] { return "DELETE FROM " + table("MSysJournal") + " WHERE key = " + parameter(1); },
        StatementUse::EveryFile);
    remove.bindText(1, key);
    // Within a transaction the removals of a batch go to the database together, with the commit.
    remove.send();
}

std::vector<std::pair<std::string, std::string>> CatalogStore::journalEntries(
    const std::string& prefix) {
    ReadOf read(statement(journalPrefix_, [&] {
        // Compares the start of the key literally, where LIKE would treat "%" and "_" as
        // wildcards: the prefix "a_" finds "a_1" but not "ab1".
        return "SELECT key, value FROM " + table("MSysJournal") + " WHERE substr(key, 1, length(" +
               parameter(1) + ")) = " + parameter(1) + " ORDER BY key";
    }));
    read->bindText(1, prefix);
    std::vector<std::pair<std::string, std::string>> entries;
    while (read->step())
        entries.emplace_back(read->text(0), read->text(1));
    return entries;
}

// --- the stored files ---

void CatalogStore::writeStoredFile(const StoredFile& file) {
    // The id is not among the columns, so the table has to number the rows itself; storedFiles
    // relies on it for order and for each machine's last.
    CatalogStatement& insert = statement(
        storedFileWrite_,
        [&] {
            return "INSERT INTO " + table("MSysStoredFiles") + " (" + kStoredFileColumns +
                   ") VALUES (" + parameters(11) + ")";
        },
        StatementUse::EveryFile);
    insert.bindText(1, file.name);
    insert.bindText(2, file.fingerprint);
    insert.bindInteger(3, file.size);
    insert.bindText(4, file.machine);
    insert.bindText(5, file.started);
    insert.bindText(6, file.ended);
    insert.bindText(7, file.rows);
    // A missing id is stored as null rather than as a number, so storedFiles can tell it from an
    // id of 0.
    file.mainId ? insert.bindInteger(8, *file.mainId) : insert.bindNull(8);
    insert.bindText(9, file.mainIds);
    insert.bindText(10, file.schemaMade);
    insert.bindText(11, file.outcome);
    // Within a transaction it may go to the database with the commit, as the journal's entry.
    insert.send();
}

// Each query has its own slot, picked by the enum's value. Another query needs a larger
// storedFiles_ array and a further entry in forgetStatements.
std::vector<StoredFile> CatalogStore::storedFiles(StoredFilesQuery which,
                                                  const std::string& endedSince) {
    const std::string files = table("MSysStoredFiles");
    const std::string select =
        std::string("SELECT ") + kStoredFileColumns + " FROM " + files + " s WHERE ";
    std::string sql;
    switch (which) {
        case StoredFilesQuery::EndedSince:
            // The times are compared as text, so `endedSince` and the stored times must share one
            // format whose text order is the order of time. Files with the same end follow by id.
            sql = select + "ended >= " + parameter(1) + " ORDER BY ended, id";
            break;
        case StoredFilesQuery::LastPerMachine:
            // Last means the highest id, not the latest end: of a machine's rows 3 and 7, row 7 is
            // answered. The inner "machine" belongs to the subquery's own table and "s.machine" to
            // the outer row.
            sql = select + "id = (SELECT max(id) FROM " + files +
                  " WHERE machine = s.machine) ORDER BY machine";
            break;
        case StoredFilesQuery::SchemaMade:
            // Tests the stored text, so just the exact text "[]" counts as nothing made.
            sql = select + "schema_made <> '[]' ORDER BY id";
            break;
    }
    ReadOf read(statement(storedFiles_[static_cast<size_t>(which)], [&] { return sql; }));
    // The other two queries have no parameter to bind.
    if (which == StoredFilesQuery::EndedSince)
        read->bindText(1, endedSince);
    std::vector<StoredFile> found;
    while (read->step()) {
        // The reference holds until the next emplace_back, so it is used within this round alone.
        StoredFile& file = found.emplace_back();
        file.name = read->text(0);
        file.fingerprint = read->text(1);
        file.size = read->integer(2);
        file.machine = read->text(3);
        file.started = read->text(4);
        file.ended = read->text(5);
        file.rows = read->text(6);
        if (!read->isNull(7))
            file.mainId = read->integer(7);
        file.mainIds = read->text(8);
        file.schemaMade = read->text(9);
        file.outcome = read->text(10);
    }
    return found;
}

}  // namespace quandrel::dbase
