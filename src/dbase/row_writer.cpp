// Database::OpenRowWriter for every engine: rows written through a table-type recordset, its
// fields named at every value.
#include <string>
#include <vector>

#include "common/failure_numbers.h"
#include "dbase/engine.h"

namespace quandrel::dbase {
namespace {

class RecordsetRowWriter final : public RowWriter {
  public:
    explicit RecordsetRowWriter(std::shared_ptr<Recordset> rows) : rows_(std::move(rows)) {}
    ~RecordsetRowWriter() override {
        try {
            rows_->Close();
        } catch (const Failure&) {
            // Closing only lets go of the recordset; nothing of the rows depends on it.
        }
    }

    int32_t Position(std::string_view field) override {
        for (size_t i = 0; i < fields_.size(); ++i) {
            if (fields_[i] == field)
                return static_cast<int32_t>(i);
        }
        fields_.emplace_back(field);
        return static_cast<int32_t>(fields_.size() - 1);
    }
    void Begin() override { rows_->AddNew(); }
    void Set(int32_t position, const Variant& value) override {
        if (position < 0 || static_cast<size_t>(position) >= fields_.size())
            raise(failures::kSubscriptOutOfRange);
        rows_->SetFieldValue(fields_[static_cast<size_t>(position)], value);
    }
    int32_t Save() override {
        rows_->Update();
        rows_->MoveLast();
        return rows_->FieldValue("Id").toLong();
    }

  private:
    std::shared_ptr<Recordset> rows_;
    std::vector<std::string> fields_;  // as first asked for; the recordset finds them
};

}  // namespace

std::unique_ptr<RowWriter> Database::OpenRowWriter(std::string_view table) {
    return std::make_unique<RecordsetRowWriter>(OpenRecordset(table, recordset_type::kTable));
}

}  // namespace quandrel::dbase
