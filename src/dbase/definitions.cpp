/*
 * Checks and stores the settings of fields and relations while they are being built, and refuses
 * changes once they are frozen. Objects start in one of two ways: create validates its input and
 * leaves the object open, while existing takes catalog data unchecked and gives it out frozen.
 * Each setter tests the frozen flag before it touches anything, so a refused call leaves the
 * object as it was. A relation shares its field objects with callers and passes its own freeze on
 * to them.
 */
#include "dbase/definitions.h"

#include "common/text.h"
#include "dbase/engine_failures.h"
#include "dbase/field_values.h"
#include "dbase/names.h"

namespace quandrel::dbase {
namespace {

// The failure text in create spells out this limit as well, so the two must change together.
constexpr int32_t kMaxTextSize = 255;

}  // namespace

std::shared_ptr<FieldDefinition> FieldDefinition::create(const std::string& name, int16_t type,
                                                         int32_t size) {
    checkName(name, source::kField);
    FieldProperties properties;
    properties.name = name;
    properties.type = type;
    switch (type) {
        case field_type::kLong:
            // The size argument is ignored for a long and for a memo: type 4 with size 99 still
            // gives Size() 4.
            properties.size = 4;
            break;
        case field_type::kText:
            if (size < 1 || size > kMaxTextSize) {
                failures::raise(failures::kInvalidArgument, source::kField,
                                "'" + name + "': een tekstveld is 1 tot 255 tekens groot");
            }
            properties.size = size;
            break;
        case field_type::kMemo:
            properties.size = 0;
            break;
        // Double ends up here too: such a field can only come in through existing.
        default:
            failures::raise(failures::kInvalidFieldType, source::kField,
                            "'" + name + "': type " + std::to_string(type) +
                                "; mogelijk zijn 4 (lang geheel getal), 10 (tekst) en 12 (memo)");
    }
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    return std::shared_ptr<FieldDefinition>(new FieldDefinition(std::move(properties), false));
}

std::shared_ptr<FieldDefinition> FieldDefinition::existing(FieldProperties properties) {
    return std::shared_ptr<FieldDefinition>(new FieldDefinition(std::move(properties), true));
}

FieldDefinition::FieldDefinition(FieldProperties properties, bool frozen)
    : properties_(std::move(properties)), frozen_(frozen) {}

void FieldDefinition::checkChangeable() const {
    if (frozen_) {
        failures::raise(
            failures::kOperationNotSupported, source::kField,
            "'" + properties_.name + "': de instellingen van een toegevoegd veld liggen vast");
    }
}

void FieldDefinition::SetAttributes(int32_t attributes) {
    checkChangeable();
    // Tests the one bit, so 17 (16 + 1) counts as auto-increment and 3 (1 + 2) does not.
    if ((attributes & field_attribute::kAutoIncrement) != 0 &&
        properties_.type != field_type::kLong) {
        failures::raise(
            failures::kInvalidArgument, source::kField,
            "'" + properties_.name + "': alleen een lang geheel getal kan automatisch oplopen");
    }
    // Replaces the whole set: a flag left out of this call is cleared.
    properties_.attributes = attributes;
}

void FieldDefinition::SetValidationRule(const std::string& rule) {
    checkChangeable();
    if (!rule.empty()) {
        failures::raise(failures::kOperationNotSupported, source::kField,
                        "'" + properties_.name + "': validatieregels worden niet ondersteund");
    }
    properties_.validationRule = rule;
}

void FieldDefinition::SetValidationText(const std::string& text) {
    checkChangeable();
    properties_.validationText = text;
}

void FieldDefinition::SetAllowZeroLength(bool allow) {
    checkChangeable();
    properties_.allowZeroLength = allow;
}

void FieldDefinition::SetDefaultValue(const Variant& value) {
    checkChangeable();
    // Converted before the assignment, so that a value that fails to convert leaves the earlier
    // default in place.
    Variant converted = convertForField(properties_.type, value, properties_.name);
    // A null result is stored as an empty Variant, the form that means no default.
    properties_.defaultValue = converted.isNull() ? Variant() : std::move(converted);
}

void FieldDefinition::SetOrdinalPosition(int16_t position) {
    checkChangeable();
    properties_.ordinalPosition = position;
}

void FieldDefinition::SetRequired(bool required) {
    checkChangeable();
    properties_.required = required;
}

RelationFieldDefinition::RelationFieldDefinition(std::string name, std::string foreignName)
    : name_(std::move(name)), foreignName_(std::move(foreignName)) {}

void RelationFieldDefinition::SetForeignName(const std::string& foreignName) {
    // The field carries its own flag because a caller may still hold it after the relation is
    // frozen, and this call does not pass through the relation.
    if (frozen_) {
        failures::raise(failures::kOperationNotSupported, source::kRelation,
                        "'" + name_ + "': de velden van een toegevoegde relatie liggen vast");
    }
    foreignName_ = foreignName;
}

std::shared_ptr<RelationDefinition> RelationDefinition::create(const std::string& name,
                                                               const std::string& table,
                                                               const std::string& foreignTable,
                                                               int32_t attributes) {
    // Only the relation's own name is checked here; both table names are kept as given.
    checkName(name, source::kRelation);
    return std::shared_ptr<RelationDefinition>(
        new RelationDefinition(name, table, foreignTable, attributes));
}

std::shared_ptr<RelationDefinition> RelationDefinition::existing(
    std::string name, std::string table, std::string foreignTable, int32_t attributes,
    const std::vector<std::pair<std::string, std::string>>& fieldPairs) {
    std::shared_ptr<RelationDefinition> relation(new RelationDefinition(
        std::move(name), std::move(table), std::move(foreignTable), attributes));
    // Fills the list directly, without the duplicate check of AppendField.
    for (const auto& [field, foreignName] : fieldPairs)
        relation->fields_.push_back(std::make_shared<RelationFieldDefinition>(field, foreignName));
    // Must follow the loop, since freeze reaches only the fields already in the list.
    relation->freeze();
    return relation;
}

RelationDefinition::RelationDefinition(std::string name, std::string table,
                                       std::string foreignTable, int32_t attributes)
    : name_(std::move(name)),
      table_(std::move(table)),
      foreignTable_(std::move(foreignTable)),
      attributes_(attributes) {}

void RelationDefinition::freeze() {
    frozen_ = true;
    for (auto& field : fields_)
        field->freeze();
}

void RelationDefinition::checkChangeable() const {
    if (frozen_) {
        failures::raise(failures::kOperationNotSupported, source::kRelation,
                        "'" + name_ + "': de velden van een toegevoegde relatie liggen vast");
    }
}

// The new field is not in the relation yet and its foreign name is empty. A frozen relation still
// hands one out; the refusal comes at AppendField.
std::shared_ptr<RelationField> RelationDefinition::CreateField(const std::string& name) {
    checkName(name, source::kRelation);
    return std::make_shared<RelationFieldDefinition>(name);
}

void RelationDefinition::AppendField(const std::shared_ptr<RelationField>& field) {
    checkChangeable();
    // The cast gives null both for a null pointer and for another implementation of RelationField,
    // so one test covers the two.
    auto definition = std::dynamic_pointer_cast<RelationFieldDefinition>(field);
    if (!definition) {
        failures::raise(failures::kInvalidArgument, source::kRelation,
                        "'" + name_ + "': het veld is niet met CreateField gemaakt");
    }
    // Only the names on the table's side are compared: "Id" and "ID" clash, but two fields may
    // share a foreign name.
    for (const auto& existing : fields_) {
        if (equalsIgnoreCase(existing->Name(), definition->Name()))
            failures::raise(failures::kDuplicateField, source::kRelation,
                            name_ + "." + definition->Name());
    }
    // Keeps the caller's object, not a copy, so its foreign name can still be set after this,
    // until the freeze.
    fields_.push_back(std::move(definition));
}

std::shared_ptr<RelationField> RelationDefinition::Fields(int32_t position) {
    // With two fields, 0 and 1 pass; an empty relation refuses every position. The negative test
    // must precede the cast below, which would turn -1 into a huge index.
    if (position < 0 || position >= FieldCount()) {
        failures::raise(failures::kItemNotFound, source::kRelation,
                        name_ + ": veld " + std::to_string(position));
    }
    return fields_[static_cast<size_t>(position)];
}

}  // namespace quandrel::dbase
