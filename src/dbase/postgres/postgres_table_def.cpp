#include "dbase/postgres/postgres_table_def.h"

#include "dbase/engine_failures.h"
#include "dbase/names.h"
#include "dbase/postgres/ddl.h"
#include "dbase/postgres/postgres_database.h"

namespace quandrel::dbase::postgres {
namespace {

// Enough for the shapes of rows one table meets; beyond it the statements are made anew.
constexpr size_t kMaxCachedInserts = 64;

}  // namespace

PostgresTableDef::PostgresTableDef(std::weak_ptr<PostgresDatabase> database, std::string name)
    : database_(std::move(database)), name_(std::move(name)) {}

std::shared_ptr<PostgresTableDef> PostgresTableDef::existing(
    std::weak_ptr<PostgresDatabase> database, const TableRecord& record) {
    auto table = std::make_shared<PostgresTableDef>(std::move(database), record.name);
    table->appended_ = true;
    table->refresh(record);
    return table;
}

void PostgresTableDef::checkUsable() const {
    auto database = database_.lock();
    if (!database)
        failures::raise(failures::kObjectClosed, source::kTableDef, name_);
    database->checkOpen();
    if (detached_) {
        failures::raise(failures::kObjectClosed, source::kTableDef,
                        name_ + ": de tabel bestaat niet meer");
    }
}

const std::string& PostgresTableDef::schema() const {
    return database_.lock()->schema();
}

std::shared_ptr<Field> PostgresTableDef::CreateField(const std::string& name, int16_t type,
                                                     int32_t size) {
    checkUsable();
    checkNameLength(name, source::kField);
    return FieldDefinition::create(name, type, size);
}

std::shared_ptr<Field> PostgresTableDef::Fields(std::string_view name) {
    checkUsable();
    const int index = fieldIndex(name);
    if (index < 0)
        failures::raise(failures::kItemNotFound, source::kTableDef,
                        name_ + "." + std::string(name));
    return fields()[static_cast<size_t>(index)];
}

void PostgresTableDef::AppendField(const std::shared_ptr<Field>& field) {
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

bool PostgresTableDef::belongsTo(const PostgresDatabase& database) const {
    return database_.lock().get() == &database;
}

int PostgresTableDef::fieldIndex(std::string_view name) const {
    auto found = index_.find(name);
    return found == index_.end() ? -1 : static_cast<int>(found->second);
}

std::vector<FieldProperties> PostgresTableDef::fieldProperties() const {
    std::vector<FieldProperties> properties;
    for (const auto& field : fields())
        properties.push_back(field->properties());
    return properties;
}

const std::string& PostgresTableDef::insertSql(const std::vector<bool>& assigned) {
    auto cached = inserts_.find(assigned);
    if (cached != inserts_.end())
        return cached->second;
    std::vector<std::string_view> columns;
    for (size_t i = 0; i < fields().size(); ++i) {
        if (assigned[i] && static_cast<int>(i) != keyField_)
            columns.push_back(fields()[i]->Name());
    }
    std::optional<KeyNumbering> key;
    if (keyField_ >= 0) {
        key = KeyNumbering{fields()[static_cast<size_t>(keyField_)]->Name(), std::nullopt,
                           identityAlways_};
        if (countedKey_)
            key->counterTable = kCounterTable;
    }
    if (inserts_.size() >= kMaxCachedInserts)
        inserts_.clear();
    return inserts_.emplace(assigned, postgres::insertSql(schema(), name_, columns, key))
        .first->second;
}

const std::string& PostgresTableDef::lastRowSql() {
    if (!lastRow_) {
        std::vector<std::string_view> columns;
        for (const auto& field : fields())
            columns.push_back(field->Name());
        std::optional<std::string_view> key;
        if (keyField_ >= 0)
            key = fields()[static_cast<size_t>(keyField_)]->Name();
        lastRow_ = postgres::lastRowSql(schema(), name_, columns, key);
    }
    return *lastRow_;
}

void PostgresTableDef::markAppended() {
    appended_ = true;
    for (const auto& field : fields())
        field->freeze();
}

void PostgresTableDef::addAppendedField(std::shared_ptr<FieldDefinition> field) {
    field->freeze();
    FieldList fields = *fields_;
    fields.push_back(std::move(field));
    setFields(std::move(fields));
}

void PostgresTableDef::refresh(const TableRecord& record) {
    FieldList fields;
    for (const auto& properties : record.fields)
        fields.push_back(FieldDefinition::existing(properties));
    name_ = record.name;
    countedKey_ = record.countedKey;
    identityAlways_ = record.identityAlways;
    setFields(std::move(fields));
}

void PostgresTableDef::detach() {
    detached_ = true;
    inserts_.clear();
    lastRow_.reset();
}

void PostgresTableDef::setFields(FieldList list) {
    fields_ = std::make_shared<const FieldList>(std::move(list));
    index_.clear();
    names_.clear();
    keyField_ = -1;
    for (size_t i = 0; i < fields().size(); ++i) {
        index_.emplace(fields()[i]->Name(), i);
        names_.push_back(fields()[i]->Name());
        if (fields()[i]->properties().autoIncrement() && keyField_ < 0)
            keyField_ = static_cast<int>(i);
    }
    inserts_.clear();
    lastRow_.reset();
}

}  // namespace quandrel::dbase::postgres
