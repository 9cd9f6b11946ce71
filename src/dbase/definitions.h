// The definitions that CreateField and CreateRelation hand out, the same for every engine:
// property holders whose settings are free until the engine appends them, and fixed after.
// Engines read the settings at Append and then freeze the object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/variant.h"
#include "dbase/engine.h"

namespace quandrel::dbase {

struct FieldProperties {
    std::string name;
    int16_t type = field_type::kText;
    int32_t size = 0;  // characters of a text field; 4 for a long, 8 for a double, 0 for memo
    int32_t attributes = 0;
    std::string validationRule;
    std::string validationText;
    bool allowZeroLength = false;
    Variant defaultValue;  // empty: none; else already of the field's type
    int16_t ordinalPosition = 0;
    bool required = false;

    bool autoIncrement() const { return (attributes & field_attribute::kAutoIncrement) != 0; }
};

// A relation as an engine's catalog keeps it.
struct RelationRecord {
    std::string name;
    std::string table;
    std::string foreignTable;
    int32_t attributes = 0;
    std::vector<std::pair<std::string, std::string>> fields;  // (field, foreign name) in order
};

class FieldDefinition final : public Field {
  public:
    // A new field: a valid name, type long, text or memo, a text size of 1 to 255 (3125, 3259
    // or 3001 otherwise).
    static std::shared_ptr<FieldDefinition> create(const std::string& name, int16_t type,
                                                   int32_t size);
    // A field of an existing table, as the engine's catalog describes it.
    static std::shared_ptr<FieldDefinition> existing(FieldProperties properties);

    const FieldProperties& properties() const { return properties_; }
    bool frozen() const { return frozen_; }
    void freeze() { frozen_ = true; }

    const std::string& Name() const override { return properties_.name; }
    int16_t Type() const override { return properties_.type; }
    int32_t Size() const override { return properties_.size; }
    int32_t Attributes() const override { return properties_.attributes; }
    const std::string& ValidationRule() const override { return properties_.validationRule; }
    const std::string& ValidationText() const override { return properties_.validationText; }
    bool AllowZeroLength() const override { return properties_.allowZeroLength; }
    const Variant& DefaultValue() const override { return properties_.defaultValue; }
    int16_t OrdinalPosition() const override { return properties_.ordinalPosition; }
    bool Required() const override { return properties_.required; }

    // Auto-increment only on a long integer field (3001).
    void SetAttributes(int32_t attributes) override;
    // Validation rules are not supported (3251); an empty rule is accepted.
    void SetValidationRule(const std::string& rule) override;
    void SetValidationText(const std::string& text) override;
    void SetAllowZeroLength(bool allow) override;
    // Converted to the field's type now (3421 when it does not convert); the new rows of
    // AddNew start with it.
    void SetDefaultValue(const Variant& value) override;
    void SetOrdinalPosition(int16_t position) override;
    void SetRequired(bool required) override;

  private:
    FieldDefinition(FieldProperties properties, bool frozen);
    void checkChangeable() const;

    FieldProperties properties_;
    bool frozen_;
};

class RelationFieldDefinition final : public RelationField {
  public:
    explicit RelationFieldDefinition(std::string name, std::string foreignName = {});

    const std::string& Name() const override { return name_; }
    const std::string& ForeignName() const override { return foreignName_; }
    void SetForeignName(const std::string& foreignName) override;

    void freeze() { frozen_ = true; }

  private:
    std::string name_;
    std::string foreignName_;
    bool frozen_ = false;
};

class RelationDefinition final : public Relation {
  public:
    // A new relation (3125 for an invalid name).
    static std::shared_ptr<RelationDefinition> create(const std::string& name,
                                                      const std::string& table,
                                                      const std::string& foreignTable,
                                                      int32_t attributes);
    // A relation of the engine's catalog, fixed.
    static std::shared_ptr<RelationDefinition> existing(
        std::string name, std::string table, std::string foreignTable, int32_t attributes,
        const std::vector<std::pair<std::string, std::string>>& fieldPairs);

    bool frozen() const { return frozen_; }
    void freeze();
    const std::vector<std::shared_ptr<RelationFieldDefinition>>& fields() const { return fields_; }

    const std::string& Name() const override { return name_; }
    const std::string& Table() const override { return table_; }
    const std::string& ForeignTable() const override { return foreignTable_; }
    int32_t Attributes() const override { return attributes_; }
    std::shared_ptr<RelationField> CreateField(const std::string& name) override;
    // 3191 when the relation has a field of that name already.
    void AppendField(const std::shared_ptr<RelationField>& field) override;
    int32_t FieldCount() const override { return static_cast<int32_t>(fields_.size()); }
    std::shared_ptr<RelationField> Fields(int32_t position) override;

  private:
    RelationDefinition(std::string name, std::string table, std::string foreignTable,
                       int32_t attributes);
    void checkChangeable() const;

    std::string name_;
    std::string table_;
    std::string foreignTable_;
    int32_t attributes_;
    std::vector<std::shared_ptr<RelationFieldDefinition>> fields_;
    bool frozen_ = false;
};

}  // namespace quandrel::dbase
