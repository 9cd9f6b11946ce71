// The engine's own catalog in the database (dbase/backend.h): what PostgreSQL's catalog does
// not hold (field attributes, sizes, validation text, defaults, ordinal positions; relations and
// their field pairs; the last number of each auto-increment field), a version counter that every
// catalog change raises (with a mark of the schema's tables in pg_class, the catalog's
// versions), and the journal. Its tables are "MSys..." in the schema the component works in.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dbase/backend.h"
#include "dbase/postgres/connection.h"

namespace quandrel::dbase::postgres {

// The catalog table that counts the numbers of auto-increment fields.
inline constexpr std::string_view kCounterTable = "MSysCatalog";
// The key of a table's counter in it.
std::string counterKey(std::string_view table);

// The catalog store of a server connection, whose versions the begin of a write transaction may
// read along with it, sparing a round trip.
class ServerCatalogStore : public dbase::CatalogStore {
  public:
    // The statement that reads the versions, as SQL to send with the begin; "" while there is
    // none to send (not prepared yet, or the catalog tables were missing at the last read).
    virtual std::string versionsStatement() const = 0;
    // The row that statement answered within the transaction just begun, which readVersions then
    // answers once; nothing when the transaction ended.
    virtual void noteVersions(std::optional<Result> row) = 0;
    // The statement that reads the journal's entry `key`, to send with the begin.
    virtual Connection::Attempt journalRead(const std::string& key) const = 0;
    // The rows that statement answered within the transaction just begun, which the next
    // journalEntry of `key` then answers once; nothing when the transaction ended.
    virtual void noteJournalEntry(std::string key, std::optional<Result> rows) = 0;
};

std::unique_ptr<ServerCatalogStore> makeCatalogStore(Connection& connection, std::string schema);

}  // namespace quandrel::dbase::postgres
