/*
 * Writes the rows of the element store through the walk's table writers and chains them by Id. A
 * head element gets a Main row and then a row of its own, owned by the Main row; a record element
 * gets one row with its key fields and leaf values. Each row goes through Begin, the field setters
 * and Save, and the Id from Save is what rows below it take as their owner.
 */
#include "xmlimport/element_rows.h"

#include "xmlimport/stored_file_record.h"

namespace quandrel::xmlimport {
namespace {

// Saves the pending row, counts it and answers the Id the database gave it.
int32_t saveRow(TableRows& rows) {
    // The count follows the save, so a save that throws is not counted.
    const int32_t id = rows.writer->Save();
    ++rows.written;
    return id;
}

// Starts a row of an element table with its key fields.
void beginElementRow(TableRows& rows, int32_t ownerId, std::string_view elemType,
                     std::string_view ownerType) {
    dbase::RowWriter& writer = *rows.writer;
    writer.Begin();
    writer.Set(rows.keyPosition(TableRows::Key::IdOwner), Variant(ownerId));
    writer.SetText(rows.keyPosition(TableRows::Key::ElemType), elemType);
    writer.SetText(rows.keyPosition(TableRows::Key::ElemTypeOwner), ownerType);
}

}  // namespace

void StoreHeadRows(FileWalk& walk, dbase::Database& database, const dbase::LockPolicy& onLock,
                   const messages::Reports& reports, std::string_view headName,
                   std::string_view ownerType, int32_t& ownerId) {
    TableRows& main = walk.rowsOf(database, "Main", onLock, reports);
    main.writer->Begin();
    main.writer->SetText(main.keyPosition(TableRows::Key::ElemType), headName);
    // Holds the Main row's Id only until the head row is saved: with Ids 7 and 12, the head row
    // gets Id_Owner 7 and the caller receives 12.
    ownerId = saveRow(main);
    fileRowsNoted().mainIds.push_back(ownerId);

    TableRows& head = walk.rowsOf(database, headName, onLock, reports);
    beginElementRow(head, ownerId, headName, ownerType);
    ownerId = saveRow(head);
}

int32_t StoreElemRow(TableRows& rows, std::string_view tableName, int32_t ownerId,
                     std::string_view ownerType, const std::vector<clsValue>& values,
                     WalkDecoding& decoding) {
    beginElementRow(rows, ownerId, tableName, ownerType);
    // Counts leaves only: for a leaf, a nested child and a leaf, the positions asked for are 0 and
    // 1.
    std::size_t leaf = 0;
    for (const clsValue& value : values) {
        if (value.leaf)
            rows.writer->SetText(rows.leafPosition(leaf++, value.Name),
                                 decoding.value(*value.Value));
    }
    return saveRow(rows);
}

}  // namespace quandrel::xmlimport
