// The database registry: the workspace and the databases that the host handed over, and the
// recordsets that the recordset slots opened on them, by number.
//
// Database slots are numbered 0 to 40; 1 to 40 are usable, 0 and below mean that no database
// is available, and the host's database goes into slot 40. Every database slot has recordset
// slots 0 to 40, of which 1 to 40 are handed out. A slot holds a counted reference that is
// released when the slot is given another object or the registry ends. A number outside 0..40
// fails with 9 (subscript out of range) as a failure of the operation that used it.
//
// The registry exists once per thread, empty at first; `registry()` reaches it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "common/variant.h"
#include "dbase/engine.h"

namespace quandrel::dbase {

inline constexpr int32_t kLastSlot = 40;
// The slot of the host's database, the database number the control works with.
inline constexpr int32_t kHostDatabase = 40;

class Registry {
  public:
    const std::shared_ptr<Workspace>& DbaseWs() const { return workspace_; }
    const std::shared_ptr<Database>& DbaseDB(int32_t dbNr) const;
    const std::shared_ptr<Recordset>& DbaseRS(int32_t dbNr, int32_t rsNr) const;
    bool DbaseRSInUse(int32_t dbNr, int32_t rsNr) const;
    const std::string& DbaseDBName(int32_t dbNr) const;
    // Number and description of the last failure of OpenTableRecordset (0 and "": none).
    int32_t DbaseErrNr() const { return errNr_; }
    const std::string& DbaseErrDesc() const { return errDesc_; }

    void setWorkspace(std::shared_ptr<Workspace> workspace);
    void setDatabase(int32_t dbNr, std::shared_ptr<Database> database);
    void setRecordset(int32_t dbNr, int32_t rsNr, std::shared_ptr<Recordset> recordset);
    void setRecordsetInUse(int32_t dbNr, int32_t rsNr, bool inUse);
    void setDatabaseName(int32_t dbNr, std::string name);
    void setLastFailure(int32_t number, std::string description);

  private:
    using Row = std::array<std::shared_ptr<Recordset>, kLastSlot + 1>;

    std::shared_ptr<Workspace> workspace_;
    std::array<std::shared_ptr<Database>, kLastSlot + 1> databases_;
    std::array<Row, kLastSlot + 1> recordsets_;
    std::array<std::array<bool, kLastSlot + 1>, kLastSlot + 1> inUse_{};
    std::array<std::string, kLastSlot + 1> names_;
    int32_t errNr_ = 0;
    std::string errDesc_;
};

// The registry of this thread.
Registry& registry();
// Empties the registry of this thread, releasing every object it holds (tests).
void resetRegistry();

// The host's workspace (SetWS): replaces and releases the one held before. Fails with 13 when
// the value holds an object that is not a workspace, 424 when it holds no object.
void registerWorkspace(const Variant& workspace);
// The host's database (SetDatabase), into slot 40, likewise.
void registerDatabase(const Variant& database);

}  // namespace quandrel::dbase
