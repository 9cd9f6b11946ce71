/*
 * Builds new table rows in memory and saves them, reads query results without changing them, and
 * writes rows by field position. On a table, the row being built becomes the last saved one, which
 * MoveLast then makes the current one. Table operations other than Close enter through table(),
 * which brings the held rows to the table's present fields before an index is used. The row writer
 * drives the same steps with cached indexes, so each row must be begun, filled and saved in that
 * order.
 */
#include "dbase/core_recordsets.h"

#include "common/failure_numbers.h"
#include "common/text.h"
#include "dbase/engine_failures.h"
#include "dbase/field_values.h"

namespace quandrel::dbase {
namespace {

constexpr const char* kSource = source::kRecordset;

}  // namespace

// --- table-type recordset ---

TableRecordset::TableRecordset(std::shared_ptr<OwningDatabase> database,
                               std::shared_ptr<CoreTableDef> table)
    : database_(std::move(database)),
      table_(std::move(table)),
      tableName_(table_->Name()),
      layout_(table_->fieldList()) {}

// The closed test comes first because Close releases database_ and table_, which the next checks
// dereference. The layout test compares list pointers, not contents. Look up field indexes after
// this call, since one found before it may belong to the old layout.
CoreTableDef& TableRecordset::table() {
    if (closed_)
        failures::raise(failures::kObjectClosed, kSource,
                        tableName_ + ": de recordset is gesloten");
    database_->checkOpen();
    if (table_->detached())
        failures::raise(failures::kTableNotFound, kSource, tableName_);
    if (table_->fieldList() != layout_) {
        if (pending_)
            pending_ = reshaped(*pending_, *table_);
        // Taken before saved_ is replaced; afterwards the shared row would no longer be recognised
        // and current_ would become a separate copy. If both are null, current_ simply stays null.
        const bool standsOnSaved = current_ == saved_;
        if (saved_)
            saved_ = std::make_shared<Row>(reshaped(*saved_, *table_));
        if (standsOnSaved)
            current_ = saved_;
        else if (current_)
            current_ = std::make_shared<const Row>(reshaped(*current_, *table_));
        // The spare row is dropped, not reshaped, as only its buffers matter. layout_ changes last
        // because reshaped() reads the old positions from it.
        spare_ = {};
        layout_ = table_->fieldList();
    }
    return *table_;
}

// Moves values by field name from layout_ to the table's present order. When Id, Name becomes Id,
// City, Name, the value at index 1 lands at index 2, and City starts null and unassigned. The
// value of a removed field is lost. The row must still be laid out by layout_.
auto TableRecordset::reshaped(const Row& row, const CoreTableDef& table) const -> Row {
    Row result{std::vector<Variant>(table.fields().size(), Variant::null()),
               std::vector<bool>(table.fields().size(), false)};
    for (size_t old = 0; old < layout_->size(); ++old) {
        const int index = table.fieldIndex((*layout_)[old]->Name());
        if (index >= 0) {
            result.values[static_cast<size_t>(index)] = row.values[old];
            result.assigned[static_cast<size_t>(index)] = row.assigned[old];
        }
    }
    return result;
}

size_t TableRecordset::fieldOf(const CoreTableDef& table, std::string_view field) const {
    const int index = table.fieldIndex(field);
    if (index < 0)
        failures::raise(failures::kItemNotFound, kSource, tableName_ + "." + std::string(field));
    return static_cast<size_t>(index);
}

void TableRecordset::AddNew() {
    CoreTableDef& t = table();
    const size_t count = t.fields().size();
    // The values of a row saved earlier stay where they are, unassigned: their buffers take the
    // new row's texts.
    Row row = std::move(spare_);
    spare_ = {};
    // Without a spare row the sizes differ: for a table of five fields, 0 values become five
    // nulls. A spare row of the right size keeps its old values, which the cleared flags hide.
    if (row.values.size() != count)
        row.values.assign(count, Variant::null());
    row.assigned.assign(count, false);
    for (size_t i = 0; i < count; ++i) {
        const Variant& defaultValue = t.fields()[i]->DefaultValue();
        // A default counts as a set field, so it is passed to the insert as assigned. It is copied
        // as it stands, without the conversion in setField.
        if (!defaultValue.isEmpty()) {
            row.values[i] = defaultValue;
            row.assigned[i] = true;
        }
    }
    pending_ = std::move(row);
}

const Variant& TableRecordset::valueOf(const Row& row, size_t index) {
    static const Variant kUnassigned = Variant::null();
    return row.assigned[index] ? row.values[index] : kUnassigned;
}

void TableRecordset::requireNewRow() const {
    if (!pending_)
        failures::raise(failures::kUpdateWithoutAddNew, kSource, tableName_);
}

void TableRecordset::SetFieldValue(std::string_view field, const Variant& value) {
    CoreTableDef& t = table();
    requireNewRow();
    setField(t, fieldOf(t, field), value);
}

const FieldDefinition& TableRecordset::settable(CoreTableDef& table, size_t index) const {
    const FieldDefinition& definition = *table.fields()[index];
    if (definition.properties().autoIncrement())
        failures::raise(failures::kFieldNotUpdatable, kSource,
                        tableName_ + "." + definition.Name());
    return definition;
}

// Writes into the value already in the slot instead of building a new Variant. Other field types,
// and texts containing a NUL character, go through setField and its conversion.
void TableRecordset::setText(CoreTableDef& table, size_t index, std::string_view text) {
    const FieldDefinition& definition = settable(table, index);
    if (definition.Type() != field_type::kText || text.find('\0') != std::string_view::npos) {
        setField(table, index, Variant(text));
        return;
    }
    pending_->values[index].assignText(text);
    pending_->assigned[index] = true;
}

// Needs a pending row and an index from the present layout; neither is checked here. The field is
// marked assigned only after its value is stored, so a conversion that throws leaves the flag as
// it was.
void TableRecordset::setField(CoreTableDef& table, size_t index, const Variant& value) {
    const FieldDefinition& definition = settable(table, index);
    // Text stays text: the common case needs no conversion and no label.
    if (definition.Type() == field_type::kText && value.text() &&
        value.text()->find('\0') == std::string::npos) {
        pending_->values[index] = value;
    } else {
        pending_->values[index] =
            convertForField(definition.Type(), value, tableName_ + "." + definition.Name());
    }
    pending_->assigned[index] = true;
}

// A pending row hides the current one: between AddNew and the save, a field not yet set reads as
// null even if the current row has a value for it.
Variant TableRecordset::FieldValue(std::string_view field) {
    CoreTableDef& t = table();
    const size_t index = fieldOf(t, field);
    if (pending_)
        return valueOf(*pending_, index);
    if (!current_)
        failures::raise(failures::kNoCurrentRecord, kSource, tableName_);
    return valueOf(*current_, index);
}

void TableRecordset::Update() {
    save();
}

// If the insert throws, pending_ stays in place and the save can be tried again. On success the
// storage rotates: a saved row that current_ also holds has a use count of 2, so a fresh row is
// made and the recordset goes on reading the old one. With a count of 1, its storage moves to
// spare_.
std::optional<Variant> TableRecordset::save(bool batched) {
    CoreTableDef& t = table();
    requireNewRow();
    database_->prepareRowWrite();
    std::optional<Variant> key;
    try {
        key = batched ? t.statements().insertBatched(pending_->values, pending_->assigned)
                      : t.statements().insert(pending_->values, pending_->assigned);
    } catch (...) {
        database_->noticeEndedTransaction();
        throw;
    }
    // The row saved before becomes the next new row's storage, unless the recordset stands on it.
    if (saved_ && saved_.use_count() == 1)
        spare_ = std::move(*saved_);
    else
        saved_ = std::make_shared<Row>();
    *saved_ = std::move(*pending_);
    // Its values were moved out, so the row must go; requireNewRow then refuses a second save
    // without another AddNew.
    pending_.reset();
    if (t.keyField() >= 0 && key) {
        saved_->values[static_cast<size_t>(t.keyField())] = *key;
        saved_->assigned[static_cast<size_t>(t.keyField())] = true;
    }
    return key;
}

// Discards a pending new row, even when no record is found afterwards. The table is queried only
// while this recordset has saved nothing; later its own last saved row is used.
void TableRecordset::MoveLast() {
    CoreTableDef& t = table();
    pending_.reset();
    if (saved_) {
        current_ = saved_;
        return;
    }
    std::optional<std::vector<Variant>> last = t.statements().lastRow();
    if (!last)
        failures::raise(failures::kNoCurrentRecord, kSource, tableName_);
    current_ = std::make_shared<const Row>(
        Row{std::move(*last), std::vector<bool>(t.fields().size(), true)});
}

void TableRecordset::Close() {
    if (closed_)
        failures::raise(failures::kObjectClosed, kSource,
                        tableName_ + ": de recordset is gesloten");
    closed_ = true;
    pending_.reset();
    spare_ = {};
    saved_.reset();
    current_.reset();
    // A closed recordset stays in its slot; it must not keep the database open.
    database_.reset();
    table_.reset();
    layout_.reset();
}

// --- query recordset ---

namespace {

class QueryRecordset final : public Recordset {
  public:
    QueryRecordset(std::shared_ptr<OwningDatabase> database, std::unique_ptr<QueryRows> rows,
                   std::string subject)
        : database_(std::move(database)), rows_(std::move(rows)), subject_(std::move(subject)) {
        current_ = rows_->row(false);
    }

    void AddNew() override { refuseChange(); }
    void SetFieldValue(std::string_view, const Variant&) override { refuseChange(); }
    void Update() override { refuseChange(); }

    Variant FieldValue(std::string_view field) override {
        checkOpen();
        const std::vector<std::string>& columns = rows_->columns();
        // The name is looked up before the row is tested, so an unknown column fails as not found
        // even on an empty result. If two columns share a name, the first wins.
        for (size_t i = 0; i < columns.size(); ++i) {
            if (equalsIgnoreCase(columns[i], field)) {
                if (!current_)
                    failures::raise(failures::kNoCurrentRecord, kSource, subject_);
                return (*current_)[i];
            }
        }
        failures::raise(failures::kItemNotFound, kSource, subject_ + "." + std::string(field));
    }

    void MoveLast() override {
        checkOpen();
        current_ = rows_->row(true);
        if (!current_)
            failures::raise(failures::kNoCurrentRecord, kSource, subject_);
    }

    void Close() override {
        checkOpen();
        closed_ = true;
        current_.reset();
        rows_.reset();
        database_.reset();
    }

  private:
    void checkOpen() const {
        if (closed_)
            failures::raise(failures::kObjectClosed, kSource,
                            subject_ + ": de recordset is gesloten");
        database_->checkOpen();
    }

    // Checks for closed first, so a change on a closed recordset is reported as closed, not as
    // read-only.
    [[noreturn]] void refuseChange() const {
        checkOpen();
        failures::raise(failures::kReadOnly, kSource, subject_);
    }

    std::shared_ptr<OwningDatabase> database_;
    std::unique_ptr<QueryRows> rows_;
    std::string subject_;
    std::optional<std::vector<Variant>> current_;
    bool closed_ = false;
};

}  // namespace

std::shared_ptr<Recordset> openQueryRecordset(std::shared_ptr<OwningDatabase> database,
                                              std::unique_ptr<QueryRows> rows,
                                              std::string subject) {
    return std::make_shared<QueryRecordset>(std::move(database), std::move(rows),
                                            std::move(subject));
}

// --- row writer ---

TableRowWriter::~TableRowWriter() {
    try {
        rows_->Close();
    } catch (const Failure&) {
        // Closing only lets go of the recordset; nothing of the rows depends on it.
    }
}

// Names match without regard to case: if "Name" got position 0, asking for "NAME" gives 0 again.
// New names go at the end, so positions already given out stay valid. Whether the table has the
// field is tested only when a value is set.
int32_t TableRowWriter::Position(std::string_view field) {
    for (size_t i = 0; i < names_.size(); ++i) {
        if (equalsIgnoreCase(names_[i], field))
            return static_cast<int32_t>(i);
    }
    names_.emplace_back(field);  // found at the next value
    return static_cast<int32_t>(names_.size() - 1);
}

void TableRowWriter::checkPosition(int32_t position) const {
    if (position < 0 || static_cast<size_t>(position) >= names_.size())
        raise(failures::kSubscriptOutOfRange);
}

// indexes_ runs parallel to names_ but may lag behind it. With three names known and two resolved,
// the loop looks up just the third. A field the table lacks fails only when its own position is
// used.
size_t TableRowWriter::indexOf(CoreTableDef& table, int32_t position) {
    rows_->requireNewRow();
    // All again when the table's fields changed; else only the names learnt since, which a
    // writer learns one at a time (resolving all for each would cost the square of their number).
    if (table.fieldList() != resolvedFor_) {
        indexes_.clear();
        resolvedFor_ = table.fieldList();
    }
    while (indexes_.size() < names_.size())
        indexes_.push_back(table.fieldIndex(names_[indexes_.size()]));
    const int index = indexes_[static_cast<size_t>(position)];
    if (index < 0) {
        failures::raise(failures::kItemNotFound, source::kRecordset,
                        rows_->tableName() + "." + names_[static_cast<size_t>(position)]);
    }
    return static_cast<size_t>(index);
}

void TableRowWriter::Set(int32_t position, const Variant& value) {
    checkPosition(position);
    CoreTableDef& table = rows_->table();
    rows_->setField(table, indexOf(table, position), value);
}

void TableRowWriter::SetText(int32_t position, std::string_view text) {
    checkPosition(position);
    CoreTableDef& table = rows_->table();
    rows_->setText(table, indexOf(table, position), text);
}

// The engine's key is returned directly only if the key field is called Id; otherwise Id is read
// from the saved row. That second way leaves the recordset standing on the row, so the next save
// cannot reuse its storage.
int32_t TableRowWriter::Save() {
    const std::optional<Variant> key = rows_->save(true);
    const CoreTableDef& table = rows_->table();
    if (key && table.keyField() >= 0 &&
        equalsIgnoreCase(table.fields()[static_cast<size_t>(table.keyField())]->Name(), "Id")) {
        return key->toLong();
    }
    // Without a key told by the engine: the row just saved, as the recordset reads it.
    rows_->MoveLast();
    return rows_->FieldValue("Id").toLong();
}

}  // namespace quandrel::dbase
