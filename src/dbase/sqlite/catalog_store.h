// The engine's own catalog in the database file (dbase/backend.h): what SQLite's schema does not
// hold (field attributes, sizes, validation text, defaults, ordinal positions; relations and
// their field pairs), a version counter that every catalog change raises (with SQLite's schema
// version, the catalog's versions), and the journal.
#pragma once

#include <memory>

#include "dbase/backend.h"
#include "dbase/sqlite/connection.h"

namespace quandrel::dbase::sqlite {

std::unique_ptr<dbase::CatalogStore> makeCatalogStore(std::shared_ptr<Connection> connection);

}  // namespace quandrel::dbase::sqlite
