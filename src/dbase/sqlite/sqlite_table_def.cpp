#include "dbase/sqlite/sqlite_table_def.h"

#include "dbase/engine_failures.h"
#include "dbase/names.h"
#include "dbase/sqlite/ddl.h"
#include "dbase/sqlite/sqlite_database.h"

namespace quandrel::dbase::sqlite {
namespace {

// Enough for the shapes of rows one table meets; beyond it the statements are made anew.
constexpr size_t kMaxCachedInserts = 64;

}  // namespace

SqliteTableDef::SqliteTableDef(std::weak_ptr<SqliteDatabase> database, std::string name)
    : database_(std::move(database)), name_(std::move(name)) {}

std::shared_ptr<SqliteTableDef> SqliteTableDef::existing(std::weak_ptr<SqliteDatabase> database,
                                                         const TableRecord& record) {
    auto table = std::make_shared<SqliteTableDef>(std::move(database), record.name);
    table->appended_ = true;
    table->refresh(record);
    return table;
}

void SqliteTableDef::checkUsable() const {
    auto database = database_.lock();
    if (!database)
        failures::raise(failures::kObjectClosed, source::kTableDef, name_);
    database->checkOpen();
    if (detached_) {
        failures::raise(failures::kObjectClosed, source::kTableDef,
                        name_ + ": de tabel bestaat niet meer");
    }
}

std::shared_ptr<Field> SqliteTableDef::CreateField(const std::string& name, int16_t type,
                                                   int32_t size) {
    checkUsable();
    return FieldDefinition::create(name, type, size);
}

std::shared_ptr<Field> SqliteTableDef::Fields(std::string_view name) {
    auto field = FindField(name);
    if (!field)
        failures::raise(failures::kItemNotFound, source::kTableDef,
                        name_ + "." + std::string(name));
    return field;
}

std::shared_ptr<Field> SqliteTableDef::FindField(std::string_view name) {
    checkUsable();
    const int index = fieldIndex(name);
    return index < 0 ? nullptr : fields()[static_cast<size_t>(index)];
}

void SqliteTableDef::AppendField(const std::shared_ptr<Field>& field) {
    checkUsable();
    auto definition = std::dynamic_pointer_cast<FieldDefinition>(field);
    if (!definition || definition->frozen()) {
        failures::raise(failures::kInvalidArgument, source::kTableDef,
                        name_ + ": het veld is niet met CreateField gemaakt of al toegevoegd");
    }
    if (appended_) {
        database_.lock()->addField(*this, definition);
        return;
    }
    if (fieldIndex(definition->Name()) >= 0)
        failures::raise(failures::kDuplicateField, source::kTableDef, name_ + "." + field->Name());
    FieldList fields = *fields_;
    fields.push_back(std::move(definition));
    setFields(std::move(fields));
}

bool SqliteTableDef::belongsTo(const SqliteDatabase& database) const {
    return database_.lock().get() == &database;
}

int SqliteTableDef::fieldIndex(std::string_view name) const {
    auto found = index_.find(name);
    return found == index_.end() ? -1 : static_cast<int>(found->second);
}

std::vector<FieldProperties> SqliteTableDef::fieldProperties() const {
    std::vector<FieldProperties> properties;
    for (const auto& field : fields())
        properties.push_back(field->properties());
    return properties;
}

Statement& SqliteTableDef::insertStatement(const std::vector<bool>& assigned) {
    auto cached = inserts_.find(assigned);
    if (cached != inserts_.end())
        return cached->second;
    std::vector<std::string_view> columns;
    for (size_t i = 0; i < fields().size(); ++i) {
        if (assigned[i])
            columns.push_back(fields()[i]->Name());
    }
    Statement statement = database_.lock()->connection().prepare(insertSql(name_, columns),
                                                                 source::kRecordset, name_);
    if (inserts_.size() >= kMaxCachedInserts)
        inserts_.clear();
    return inserts_.emplace(assigned, std::move(statement)).first->second;
}

Statement& SqliteTableDef::lastRowStatement() {
    if (!lastRow_) {
        std::vector<std::string_view> columns;
        for (const auto& field : fields())
            columns.push_back(field->Name());
        std::optional<std::string_view> key;
        if (keyField_ >= 0)
            key = fields()[static_cast<size_t>(keyField_)]->Name();
        lastRow_ = database_.lock()->connection().prepare(lastRowSql(name_, columns, key),
                                                          source::kRecordset, name_);
    }
    return *lastRow_;
}

void SqliteTableDef::markAppended() {
    appended_ = true;
    for (const auto& field : fields())
        field->freeze();
}

void SqliteTableDef::addAppendedField(std::shared_ptr<FieldDefinition> field) {
    field->freeze();
    FieldList fields = *fields_;
    fields.push_back(std::move(field));
    setFields(std::move(fields));
}

void SqliteTableDef::refresh(const TableRecord& record) {
    FieldList fields;
    for (const auto& properties : record.fields)
        fields.push_back(FieldDefinition::existing(properties));
    name_ = record.name;
    setFields(std::move(fields));
}

void SqliteTableDef::detach() {
    detached_ = true;
    inserts_.clear();
    lastRow_.reset();
}

void SqliteTableDef::setFields(FieldList list) {
    fields_ = std::make_shared<const FieldList>(std::move(list));
    index_.clear();
    keyField_ = -1;
    for (size_t i = 0; i < fields().size(); ++i) {
        index_.emplace(fields()[i]->Name(), i);
        if (fields()[i]->properties().autoIncrement() && keyField_ < 0)
            keyField_ = static_cast<int>(i);
    }
    inserts_.clear();
    lastRow_.reset();
}

}  // namespace quandrel::dbase::sqlite
