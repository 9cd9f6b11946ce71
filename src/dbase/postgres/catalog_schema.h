// The PostgreSQL engine's part of the catalog (dbase/catalog_store.h): the reading of the
// schema the component works in (every table with its columns at once, from pg_catalog, and a
// mark of its tables in pg_class that moves when they change) and the catalog's tables in the
// server's types, "MSys..." in that schema.
#pragma once

#include <memory>
#include <string>

#include "dbase/backend.h"
#include "dbase/postgres/connection.h"

namespace quandrel::dbase::postgres {

// The words of the server's catalog SQL, for the catalog in `schema`.
CatalogDialect catalogDialect(std::string schema);

std::unique_ptr<CatalogSchema> makeCatalogSchema(Connection& connection, std::string schema);

}  // namespace quandrel::dbase::postgres
