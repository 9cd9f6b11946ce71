#include "xmlimport/element_rows.h"

#include "common/boolean.h"
#include "dbase/engine.h"
#include "dbase/registry.h"
#include "dbase_logged/recordset_slots.h"

namespace quandrel::xmlimport {
namespace {

// Opens the table into a recordset slot; nullptr when it could not be opened (reported).
dbase::Recordset* openTable(const Variant& DBnr, std::string_view table, Variant& rsNr) {
    rsNr = dbase::OpenTableRecordset(DBnr, Variant(table), Variant(dbase::recordset_type::kTable),
                                     kVbTrue, kVbTrue, kVbFalse);
    if (rsNr.toLong() <= 0)
        return nullptr;
    return dbase::registry().DbaseRS(DBnr.toInteger(), rsNr.toInteger()).get();
}

// Saves the pending row and answers the Id the database gave it.
int32_t saveRow(dbase::Recordset& rows) {
    rows.Update();
    rows.MoveLast();
    return rows.FieldValue("Id").toLong();
}

}  // namespace

bool StoreHeadRows(Variant& DBnr, std::string_view headName, std::string_view ownerType,
                   int32_t& ownerId, Variant& rsNr) {
    dbase::Recordset* rows = openTable(DBnr, "Main", rsNr);
    if (!rows)
        return false;
    rows->AddNew();
    rows->SetFieldValue("ElemType", Variant(headName));
    ownerId = saveRow(*rows);
    dbase::CloseRecordset(DBnr, rsNr);

    rows = openTable(DBnr, headName, rsNr);
    if (!rows)
        return false;
    rows->AddNew();
    rows->SetFieldValue("Id_Owner", Variant(ownerId));
    rows->SetFieldValue("ElemType", Variant(headName));
    rows->SetFieldValue("ElemType_Owner", Variant(ownerType));
    ownerId = saveRow(*rows);
    dbase::CloseRecordset(DBnr, rsNr);
    return true;
}

std::optional<int32_t> StoreElemRow(Variant& DBnr, std::string_view tableName, int32_t ownerId,
                                    std::string_view ownerType, const std::vector<clsValue>& values,
                                    Variant& rsNr) {
    dbase::Recordset* rows = openTable(DBnr, tableName, rsNr);
    if (!rows)
        return std::nullopt;
    rows->AddNew();
    rows->SetFieldValue("Id_Owner", Variant(ownerId));
    rows->SetFieldValue("ElemType", Variant(tableName));
    rows->SetFieldValue("ElemType_Owner", Variant(ownerType));
    for (const clsValue& value : values) {
        if (isLeaf(value.Value))
            rows->SetFieldValue(value.Name, Variant(*value.Value));
    }
    const int32_t id = saveRow(*rows);
    dbase::CloseRecordset(DBnr, rsNr);
    return id;
}

}  // namespace quandrel::xmlimport
