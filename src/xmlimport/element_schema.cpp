#include "xmlimport/element_schema.h"

#include <string>

#include "common/boolean.h"
#include "dbase/engine.h"
#include "dbase_logged/schema_operations.h"
#include "xmlimport/cls_value.h"

namespace quandrel::xmlimport {
namespace {

namespace type = dbase::field_type;
const Variant kLeftOut = Variant::missing();

// One key field of an element table: name, type, size, and whether it makes the table.
struct KeyField {
    const char* name;
    int16_t type;
    int32_t size;
    bool first;
};
constexpr KeyField kKeyFields[] = {
    {"Id", type::kLong, 4, true},
    {"Id_Owner", type::kLong, 4, false},
    {"ElemType", type::kText, 24, false},
    {"ElemType_Owner", type::kText, 24, false},
};

constexpr int32_t kAutoIncrementFixed =
    dbase::field_attribute::kAutoIncrement | dbase::field_attribute::kFixedField;
constexpr int32_t kRelationAttributes =
    dbase::relation_attribute::kLeftJoin | dbase::relation_attribute::kDontEnforce;

bool isHeadName(std::string_view name) {
    return name == "CONTRACT" || name == "PAKKET";
}

bool makeKeyField(dbase::Database& database, const Variant& table, const KeyField& key) {
    return fromVbBool(dbase::CreateTableField(
        database, table, Variant(key.name), Variant(key.type), Variant(key.size),
        key.first ? Variant(kAutoIncrementFixed) : kLeftOut, kLeftOut, kLeftOut, kVbFalse, kLeftOut,
        kLeftOut, toVbBool(key.first), toVbBool(key.first)));
}

Variant relationName(std::string_view ownerTable, std::string_view childTable) {
    return Variant(std::string(ownerTable) + std::string(childTable));
}

bool relate(dbase::Database& database, std::string_view ownerTable, std::string_view childTable) {
    return fromVbBool(dbase::CreateTableRelation(
        database, relationName(ownerTable, childTable), Variant(ownerTable), Variant(childTable),
        Variant(kRelationAttributes), Variant("Id"), Variant("Id_Owner"), Variant("ElemType"),
        Variant("ElemType_Owner"), kLeftOut, kLeftOut, kLeftOut, kLeftOut, kLeftOut, kLeftOut,
        kLeftOut, kLeftOut, kVbTrue));
}

}  // namespace

bool EnsureElemTable(dbase::Database& database, std::string_view tableName,
                     std::string_view ownerName) {
    const Variant table(tableName);
    if (fromVbBool(dbase::TableExists(database, table)))
        return true;
    for (const KeyField& key : kKeyFields) {
        if (!makeKeyField(database, table, key))
            return false;
    }
    if (isHeadName(ownerName))
        relate(database, ownerName, tableName);
    return true;
}

bool EnsureElemField(dbase::Database& database, std::string_view tableName,
                     std::string_view fieldName,
                     const std::optional<std::string_view>& childContent) {
    const Variant table(tableName);
    const Variant field(fieldName);
    if (fromVbBool(dbase::FieldExists(database, table, field, kVbTrue)))
        return true;
    if (!isLeaf(childContent))
        return true;
    return fromVbBool(dbase::CreateTableField(database, table, field, Variant(type::kText),
                                              Variant(int32_t(255)), kLeftOut, kLeftOut, kLeftOut,
                                              kVbFalse, kLeftOut, kLeftOut, kVbFalse, kVbFalse));
}

bool EnsureElemRelation(dbase::Database& database, std::string_view ownerTable,
                        std::string_view childTable) {
    return relate(database, ownerTable, childTable);
}

void LogKnownElemRelation(std::string_view ownerTable, std::string_view childTable) {
    dbase::LogRelationExists(relationName(ownerTable, childTable));
}

}  // namespace quandrel::xmlimport
