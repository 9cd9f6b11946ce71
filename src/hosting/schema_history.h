// The schema's history: which stored file made each table, field and relation of a diagram, and
// when, from the database's table of stored files (engine.h's StoredFile::schemaMade). Tables,
// fields and relations made otherwise (init's head tables, a table made by hand) have none.
#pragma once

#include "dbase/engine.h"
#include "hosting/schema_diagram.h"

namespace quandrel::apps {

// Sets `madeBy` of every table, field and relation of `diagram` that a stored file made, as
// "FILE (TIME)". Throws Failure from the engine.
void addSchemaHistory(SchemaDiagram& diagram, dbase::Database& database);

}  // namespace quandrel::apps
