#include "xmlimport/element_rows.h"

namespace quandrel::xmlimport {
namespace {

// Saves the pending row, counts it and answers the Id the database gave it.
int32_t saveRow(TableRows& rows) {
    const int32_t id = rows.writer->Save();
    ++rows.written;
    return id;
}

}  // namespace

bool StoreHeadRows(FileWalk& walk, const Variant& DBnr, std::string_view headName,
                   std::string_view ownerType, int32_t& ownerId) {
    TableRows* rows = walk.rowsOf(DBnr, "Main");
    if (!rows)
        return false;
    rows->writer->Begin();
    rows->writer->Set(rows->positionOf("ElemType"), Variant(headName));
    ownerId = saveRow(*rows);

    rows = walk.rowsOf(DBnr, headName);
    if (!rows)
        return false;
    rows->writer->Begin();
    rows->writer->Set(rows->positionOf("Id_Owner"), Variant(ownerId));
    rows->writer->Set(rows->positionOf("ElemType"), Variant(headName));
    rows->writer->Set(rows->positionOf("ElemType_Owner"), Variant(ownerType));
    ownerId = saveRow(*rows);
    return true;
}

std::optional<int32_t> StoreElemRow(FileWalk& walk, const Variant& DBnr, std::string_view tableName,
                                    int32_t ownerId, std::string_view ownerType,
                                    const std::vector<clsValue>& values) {
    TableRows* rows = walk.rowsOf(DBnr, tableName);
    if (!rows)
        return std::nullopt;
    dbase::RowWriter& writer = *rows->writer;
    writer.Begin();
    writer.Set(rows->positionOf("Id_Owner"), Variant(ownerId));
    writer.Set(rows->positionOf("ElemType"), Variant(tableName));
    writer.Set(rows->positionOf("ElemType_Owner"), Variant(ownerType));
    for (const clsValue& value : values) {
        if (value.leaf)
            writer.Set(rows->positionOf(value.Name), Variant(*value.Value));
    }
    return saveRow(*rows);
}

}  // namespace quandrel::xmlimport
