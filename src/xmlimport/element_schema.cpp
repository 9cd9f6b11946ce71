/*
 * Turns the element store's schema needs into calls on the database layer, for tables, fields and
 * relations alike. A table comes into being with its first key field, so that one must be added
 * before the other key fields, the leaf fields and the relations that use them. Nothing is
 * remembered here: each check asks the database again.
 */
#include "xmlimport/element_schema.h"

#include <string>

#include "common/boolean.h"
#include "dbase_logged/schema_operations.h"
#include "xmlimport/cls_value.h"

namespace quandrel::xmlimport {
namespace {

// Fills the optional arguments that a call does not give, since they are passed by position.
const Variant kLeftOut = Variant::missing();

constexpr int32_t kAutoIncrementFixed =
    dbase::field_attribute::kAutoIncrement | dbase::field_attribute::kFixedField;
// Without enforcement the database does not refuse a child row that lacks a matching owner row.
constexpr int32_t kRelationAttributes =
    dbase::relation_attribute::kLeftJoin | dbase::relation_attribute::kDontEnforce;

}  // namespace

bool tableExists(dbase::Database& database, std::string_view tableName, dbase::LostDatabase told) {
    return fromVbBool(dbase::TableExists(database, Variant(tableName), told));
}

// The flag key.first decides three things at once: Id gets the auto-increment attributes and true
// for both closing flags, while the other key fields get no attributes and false.
void addKeyField(dbase::Database& database, std::string_view tableName, const KeyField& key,
                 const dbase::LockPolicy& onLock) {
    dbase::addTableField(database, Variant(tableName), Variant(key.name), Variant(key.type),
                         Variant(key.size), key.first ? Variant(kAutoIncrementFixed) : kLeftOut,
                         kLeftOut, kLeftOut, kVbFalse, kLeftOut, kLeftOut, toVbBool(key.first),
                         toVbBool(key.first), onLock);
}

// The field lookup runs first, so a missing table is reported even for a child that is no leaf.
// For an absent field, content "abc" or "" answers true, while "<a>1</a>" and nullopt answer
// false.
bool needsField(dbase::Database& database, std::string_view tableName, std::string_view fieldName,
                const std::optional<std::string_view>& childContent, dbase::LostDatabase told,
                const messages::Reports& reports) {
    if (fromVbBool(dbase::FieldExists(database, Variant(tableName), Variant(fieldName), kVbTrue,
                                      told, reports)))
        return false;
    return isLeaf(childContent);
}

void addLeafField(dbase::Database& database, std::string_view tableName, std::string_view fieldName,
                  const dbase::LockPolicy& onLock) {
    dbase::addTableField(database, Variant(tableName), Variant(fieldName),
                         Variant(dbase::field_type::kText), Variant(int32_t(255)), kLeftOut,
                         kLeftOut, kLeftOut, kVbFalse, kLeftOut, kLeftOut, kVbFalse, kVbFalse,
                         onLock);
}

// The check and the making both take the name from here, so they must keep agreeing on it: owner
// "Order" and child "Line" give "OrderLine".
Variant relationNameOf(std::string_view ownerTable, std::string_view childTable) {
    return Variant(std::string(ownerTable) + std::string(childTable));
}

bool relationExists(dbase::Database& database, std::string_view ownerTable,
                    std::string_view childTable) {
    return dbase::hasRelation(database, relationNameOf(ownerTable, childTable));
}

void addRelation(dbase::Database& database, std::string_view ownerTable,
                 std::string_view childTable) {
    dbase::addTableRelation(database, relationNameOf(ownerTable, childTable), Variant(ownerTable),
                            Variant(childTable), Variant(kRelationAttributes), Variant("Id"),
                            Variant("Id_Owner"), Variant("ElemType"), Variant("ElemType_Owner"),
                            kLeftOut, kLeftOut, kLeftOut, kLeftOut, kLeftOut, kLeftOut, kLeftOut,
                            kLeftOut);
}

}  // namespace quandrel::xmlimport
