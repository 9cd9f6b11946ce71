/*
 * Labels the parts of a diagram with the stored file that made them. The JSON change lists of the
 * stored files are first folded into one map, and each table, field and relation is then looked up
 * in it by name. Both halves build the same prefixed keys, so a change to one spelling must be
 * made in the other.
 */
#include "hosting/schema_history.h"

#include <map>
#include <nlohmann/json.hpp>

namespace quandrel::apps {

void addSchemaHistory(SchemaDiagram& diagram, dbase::Database& database) {
    // By kind and name; the first file that made it, since a store only makes what is missing.
    std::map<std::string, std::string> made;
    for (const dbase::StoredFile& file : database.SchemaHistory()) {
        // With exceptions off, unreadable text gives a discarded value, which is no array, so that
        // file is skipped.
        const nlohmann::json changes = nlohmann::json::parse(file.schemaMade, nullptr, false);
        if (!changes.is_array())
            continue;
        const std::string madeBy = file.name + " (" + file.ended + ")";
        for (const nlohmann::json& change : changes) {
            const std::string kind = change.value("kind", "");
            const std::string table = change.value("table", "");
            const std::string key =
                kind == "field"      ? "field " + table + "." + change.value("field", "")
                : kind == "relation" ? "relation " + change.value("relation", "")
                                     : "table " + table;
            // emplace leaves an existing key alone, so the order of SchemaHistory decides which
            // file counts as first.
            made.emplace(key, madeBy);
        }
    }
    const auto madeOf = [&](const std::string& key) {
        const auto found = made.find(key);
        return found == made.end() ? std::string() : found->second;
    };
    for (DiagramTable& table : diagram.tables) {
        table.madeBy = madeOf("table " + table.name);
        for (DiagramField& field : table.fields)
            field.madeBy = madeOf("field " + table.name + "." + field.name);
    }
    for (DiagramRelation& relation : diagram.relations)
        relation.madeBy = madeOf("relation " + relation.name);
}

}  // namespace quandrel::apps
