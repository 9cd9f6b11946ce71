/*
 * Builds the SELECT for each query of stored files, with the condition and order that belong to
 * it.
 */
#include "dbase/stored_files_sql.h"

namespace quandrel::dbase {

std::string storedFilesSelect(CatalogStore::StoredFilesQuery which, const std::string& table,
                              const std::string& parameter) {
    const std::string select =
        "SELECT " + std::string(kStoredFileColumns) + " FROM " + table + " s WHERE ";
    switch (which) {
        case CatalogStore::StoredFilesQuery::EndedSince:
            return select + "ended >= " + parameter + " ORDER BY ended, id";
        case CatalogStore::StoredFilesQuery::LastPerMachine:
            // The inner `machine` is the subquery's own and `s` the outer row: of ids 3 and 7 for
            // one machine, row 7 stays.
            return select + "id = (SELECT max(id) FROM " + table +
                   " WHERE machine = s.machine) ORDER BY machine";
        case CatalogStore::StoredFilesQuery::SchemaMade:
            // Leaves the switch for the return below it.
            break;
    }
    return select + "schema_made <> '[]' ORDER BY id";
}

}  // namespace quandrel::dbase
