// The SQLite engine's part of the catalog (dbase/catalog_store.h): the reading of the file's own
// schema (its tables' names, a table's columns by their declared types, SQLite's schema version
// as the mark), the catalog's tables in SQLite's types, and the catalog's statements on the
// connection.
#pragma once

#include <memory>
#include <string>

#include "dbase/backend.h"
#include "dbase/sqlite/connection.h"

namespace quandrel::dbase::sqlite {

// The words of SQLite's catalog SQL.
CatalogDialect catalogDialect();

std::unique_ptr<CatalogSchema> makeCatalogSchema(std::shared_ptr<Connection> connection);

std::unique_ptr<CatalogStatement> prepareCatalogStatement(Connection& connection,
                                                          const std::string& sql,
                                                          const char* source);

}  // namespace quandrel::dbase::sqlite
