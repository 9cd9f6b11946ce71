// The database engine as the component uses it: a workspace and its transaction, databases with
// their table definitions, fields, relations and recordsets. Each engine (sqlite/, postgres/)
// implements these classes; nothing above this interface knows which engine it runs on.
//
// The objects derive from quandrel::Object, so that hosts hand them over in a Variant.
// Every operation can fail: it then throws quandrel::Failure with the engine's failure number
// (common/failure_numbers.h), a source name from `source` below, a Dutch description, and a
// help file and context.
//
// Names of tables and fields are found without regard to case (ASCII letters); relation names
// are unique without regard to case as well, but a caller that must compare them exactly reads
// `Name()` of what it found.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/export.h"
#include "common/failure.h"
#include "common/variant.h"

namespace quandrel::dbase {

// Field types.
namespace field_type {
inline constexpr int16_t kLong = 4;    // 32-bit integer
inline constexpr int16_t kDouble = 7;  // only for columns made outside the component
inline constexpr int16_t kText = 10;   // at most Size() characters
inline constexpr int16_t kMemo = 12;   // text without a size
}  // namespace field_type

// Field attributes (added together).
namespace field_attribute {
inline constexpr int32_t kFixedField = 1;
inline constexpr int32_t kVariableField = 2;
inline constexpr int32_t kAutoIncrement = 16;  // the database numbers the rows; never written
}  // namespace field_attribute

// Relation attributes (added together).
namespace relation_attribute {
inline constexpr int32_t kDontEnforce = 2;  // referential integrity not enforced
inline constexpr int32_t kLeftJoin = 16777216;
}  // namespace relation_attribute

// Recordset types.
namespace recordset_type {
inline constexpr int32_t kTable = 1;        // one table, opened for adding rows
inline constexpr int32_t kDynaset = 2;      // a query's rows, read only here
inline constexpr int32_t kSnapshot = 4;     // a query's rows, read only
inline constexpr int32_t kForwardOnly = 8;  // a query's rows, read only
}  // namespace recordset_type

// The source names that engine failures carry: the same for every engine, so that what the
// user reads does not depend on the engine.
namespace source {
inline constexpr const char* kWorkspace = "Quandrel.Workspace";
inline constexpr const char* kDatabase = "Quandrel.Database";
inline constexpr const char* kTableDef = "Quandrel.TableDef";
inline constexpr const char* kField = "Quandrel.Field";
inline constexpr const char* kRelation = "Quandrel.Relation";
inline constexpr const char* kRecordset = "Quandrel.Recordset";
}  // namespace source

// A field of a table definition. A field made by CreateField takes its settings until it is
// appended; they take effect at Append, after which the field refuses changes.
class QUANDREL_EXPORT Field : public Object {
  public:
    virtual const std::string& Name() const = 0;
    virtual int16_t Type() const = 0;
    virtual int32_t Size() const = 0;
    virtual int32_t Attributes() const = 0;
    virtual const std::string& ValidationRule() const = 0;
    virtual const std::string& ValidationText() const = 0;
    virtual bool AllowZeroLength() const = 0;
    virtual const Variant& DefaultValue() const = 0;  // empty: no default
    virtual int16_t OrdinalPosition() const = 0;
    virtual bool Required() const = 0;

    virtual void SetAttributes(int32_t attributes) = 0;
    virtual void SetValidationRule(const std::string& rule) = 0;
    virtual void SetValidationText(const std::string& text) = 0;
    virtual void SetAllowZeroLength(bool allow) = 0;
    virtual void SetDefaultValue(const Variant& value) = 0;
    virtual void SetOrdinalPosition(int16_t position) = 0;
    virtual void SetRequired(bool required) = 0;
};

// A table definition: an existing table, or a new one that Database::AppendTableDef creates.
class QUANDREL_EXPORT TableDef : public Object {
  public:
    virtual const std::string& Name() const = 0;
    // A new field, not yet part of the table.
    virtual std::shared_ptr<Field> CreateField(const std::string& name, int16_t type,
                                               int32_t size) = 0;
    // The field of that name; fails with 3265 when the table has none.
    virtual std::shared_ptr<Field> Fields(std::string_view name) = 0;
    // The field of that name, or nullptr: for tests of existence, which must not cost a throw.
    virtual std::shared_ptr<Field> FindField(std::string_view name) {
        try {
            return Fields(name);
        } catch (const Failure&) {
            return nullptr;
        }
    }
    // Adds a field made by CreateField: to a new definition it is kept for AppendTableDef; to
    // an existing table it is added at once, within the workspace transaction.
    virtual void AppendField(const std::shared_ptr<Field>& field) = 0;
    // The fields in column order, for a caller that shows the whole table.
    virtual std::vector<std::shared_ptr<Field>> AllFields() { return {}; }
};

// One field pair of a relation: a field of the table and its counterpart in the foreign table.
class QUANDREL_EXPORT RelationField : public Object {
  public:
    virtual const std::string& Name() const = 0;
    virtual const std::string& ForeignName() const = 0;
    virtual void SetForeignName(const std::string& foreignName) = 0;
};

// A relation from a table to a foreign table over field pairs kept in order.
class QUANDREL_EXPORT Relation : public Object {
  public:
    virtual const std::string& Name() const = 0;
    virtual const std::string& Table() const = 0;
    virtual const std::string& ForeignTable() const = 0;
    virtual int32_t Attributes() const = 0;
    virtual std::shared_ptr<RelationField> CreateField(const std::string& name) = 0;
    virtual void AppendField(const std::shared_ptr<RelationField>& field) = 0;
    virtual int32_t FieldCount() const = 0;
    // The pair at `position` (0 first); fails with 3265 outside 0 .. FieldCount() - 1.
    virtual std::shared_ptr<RelationField> Fields(int32_t position) = 0;
};

// Rows of one table (type kTable, for adding rows) or of a query (read only).
class QUANDREL_EXPORT Recordset : public Object {
  public:
    // Starts an empty new row; nothing reaches the table before Update.
    virtual void AddNew() = 0;
    // Sets a field of the new row, converted to the field's type (3421 when it does not
    // convert, 3164 for an auto-increment field, 3265 for a field the table lacks).
    virtual void SetFieldValue(std::string_view field, const Variant& value) = 0;
    // A field of the new row while one is pending, else of the current row (3021: none).
    virtual Variant FieldValue(std::string_view field) = 0;
    // Saves the new row (a regular update, not forced); the database checks every constraint.
    virtual void Update() = 0;
    // Moves to the last row: right after Update, the row just saved.
    virtual void MoveLast() = 0;
    virtual void Close() = 0;
};

// Rows written one after another into one table, for a caller that writes many: the table and
// its fields are looked up once, not at every row. Failures are those of a table-type
// recordset's AddNew, SetFieldValue and Update, with the same numbers and texts.
class QUANDREL_EXPORT RowWriter {
  public:
    virtual ~RowWriter() = default;
    // The position of a field of the table, found without regard to case (3265 when the table
    // has no such field, here or at the latest when a value is set at it). Fields appended to
    // the table after the writer was opened have one too.
    virtual int32_t Position(std::string_view field) = 0;
    // Starts an empty new row, as AddNew.
    virtual void Begin() = 0;
    // Sets a field of the new row by its position, as SetFieldValue.
    virtual void Set(int32_t position, const Variant& value) = 0;
    // Sets a field of the new row to a text by its position, as Set with that text, copying
    // the text once: for a caller that holds its values as views.
    virtual void SetText(int32_t position, std::string_view text) = 0;
    // Saves the new row, as Update, and answers the value of its auto-increment field "Id".
    // Within a workspace transaction an engine may hold the row back, to send it with others:
    // its refusal then comes later, as failures::RowRefused (engine_failures.h), at a later
    // Save, at Database::SendRows or at the commit, and the transaction must be rolled back.
    virtual int32_t Save() = 0;
};

// One file the intake stored, as the engine's catalog keeps it for good (MSysStoredFiles): so
// that which file a row came from, and what each machine stored when, has an answer in SQL.
struct StoredFile {
    std::string name;         // within its received directory
    std::string fingerprint;  // the version stored (intake_journal.h)
    int64_t size = 0;
    std::string machine;            // the host name of the importer
    std::string started;            // UTC, as "2026-01-31T09:15:02.125Z"
    std::string ended;              // likewise, just before the commit
    std::string rows;               // rows per table as a JSON object, in the order first written
    std::optional<int64_t> mainId;  // the Id of the file's first Main row
    std::string mainIds;            // the Ids of all its Main rows, as "17,18"
    // The tables, fields and relations its store made, a JSON array of objects:
    // {"kind": "table", "table": T}, {"kind": "field", "table": T, "field": F},
    // {"kind": "relation", "relation": R, "table": T, "foreignTable": U}; "[]" for none.
    std::string schemaMade = "[]";
    std::string outcome = "stored";
    friend bool operator==(const StoredFile&, const StoredFile&) = default;
};

// A claim that Database::ClaimName gave; let go when destroyed.
class QUANDREL_EXPORT NameClaim {
  public:
    virtual ~NameClaim() = default;
};

// The local files of a database that has none (Database::LocalFiles).
inline const std::vector<std::string>& noLocalFiles() {
    static const std::vector<std::string> none;
    return none;
}

class QUANDREL_EXPORT Database : public Object {
  public:
    virtual const std::string& Name() const = 0;

    // The definition of that table; fails with 3265 when there is none.
    virtual std::shared_ptr<TableDef> TableDefs(std::string_view name) = 0;
    // The definition of that table, or nullptr: for tests of existence, which must not cost a
    // throw.
    virtual std::shared_ptr<TableDef> FindTableDef(std::string_view name) {
        try {
            return TableDefs(name);
        } catch (const Failure&) {
            return nullptr;
        }
    }
    // A new, unsaved definition.
    virtual std::shared_ptr<TableDef> CreateTableDef(const std::string& name) = 0;
    // Creates the table with the fields appended to the definition.
    virtual void AppendTableDef(const std::shared_ptr<TableDef>& tableDef) = 0;

    // The names of the tables, the engine's catalog left out, in no particular order.
    virtual std::vector<std::string> TableNames() { return {}; }

    // Relations in the order they were made.
    virtual int32_t RelationCount() = 0;
    virtual std::shared_ptr<Relation> RelationAt(int32_t index) = 0;  // 3265 outside the range
    // The relation of that name (found without regard to case); fails with 3265 when none.
    virtual std::shared_ptr<Relation> Relations(std::string_view name) = 0;
    virtual std::shared_ptr<Relation> CreateRelation(const std::string& name,
                                                     const std::string& table,
                                                     const std::string& foreignTable,
                                                     int32_t attributes) = 0;
    virtual void AppendRelation(const std::shared_ptr<Relation>& relation) = 0;

    // A recordset on a table (kTable: the name of a table, never SQL text; opening it takes the
    // database's write lock, 3261 when another user holds it) or on a query (the other types:
    // a table name or SQL text, read only). 3078 when there is no such table.
    virtual std::shared_ptr<Recordset> OpenRecordset(std::string_view source, int32_t type) = 0;
    // A writer of the table's rows, opened as a table-type recordset is (the write lock, 3261;
    // 3078 when there is no such table).
    virtual std::unique_ptr<RowWriter> OpenRowWriter(std::string_view table) = 0;
    // Sends the rows that row writers hold back; fails with the refusal of one (RowRefused).
    virtual void SendRows() {}

    // Engine-private bookkeeping: texts by key in the engine's own catalog, written within the
    // workspace transaction and out of reach of element names (a journal of work in progress).
    virtual std::optional<std::string> JournalEntry(const std::string& key) = 0;
    virtual void WriteJournalEntry(const std::string& key, const std::string& value) = 0;
    virtual void RemoveJournalEntry(const std::string& key) = 0;
    // The entries whose keys begin with `prefix`, read outside any change.
    virtual std::vector<std::pair<std::string, std::string>> JournalEntries(
        const std::string& prefix) = 0;

    // The files the intake stored (StoredFile). Recorded within the workspace transaction of the
    // file's store, the table made there when a database made earlier has none; PrepareStoredFiles
    // makes it on its own.
    virtual void RecordStoredFile(const StoredFile& /*file*/) {}
    virtual void PrepareStoredFiles() {}
    // Those that ended at or after `endedSince` (same form as StoredFile::ended), oldest first;
    // and the last one of each machine. Read outside any change; none when there is no table.
    virtual std::vector<StoredFile> StoredFilesSince(const std::string& /*endedSince*/) {
        return {};
    }
    virtual std::vector<StoredFile> LastStoredFiles() { return {}; }
    // Those whose store made a table, field or relation, oldest first: the schema's history.
    virtual std::vector<StoredFile> SchemaHistory() { return {}; }

    // Claims `name` among every session of this database, on this machine or another: nothing
    // when another session holds it. The claim is let go once the answer is destroyed (on a
    // server with the session's next exchange with it), or when its session ends (the process
    // ends, the connection is lost); transactions do not touch it. `journalKey`: the journal's
    // entry the caller reads next, if any; within a workspace transaction an engine may begin
    // its transaction, take the claim and read that entry in one exchange with its server.
    virtual std::unique_ptr<NameClaim> ClaimName(const std::string& name,
                                                 const std::string& journalKey = {}) = 0;

    // The files on this machine that hold the database, those the engine makes beside it
    // included, whether they exist now or not; none for a database on a server. Nothing else
    // may ever write to them. Kept by the database for as long as it is open.
    virtual const std::vector<std::string>& LocalFiles() const { return noLocalFiles(); }

    // Rolls back what the workspace transaction holds of this database and closes it; every
    // later operation fails with 3420.
    virtual void Close() = 0;
};

// A workspace opens databases; its transaction spans all of them. Transactions nest: each
// CommitTrans or Rollback ends the innermost one.
class QUANDREL_EXPORT Workspace : public Object {
  public:
    virtual void BeginTrans() = 0;
    virtual void CommitTrans(int32_t options) = 0;  // 3034 when no transaction is open
    virtual void Rollback() = 0;                    // 3034 when no transaction is open
    virtual std::shared_ptr<Database> OpenDatabase(const std::string& name) = 0;
    // Rolls back an open transaction and closes the databases; later operations fail with 3420.
    virtual void Close() = 0;
};

}  // namespace quandrel::dbase
