// The schema of a database as the import made it, for people: the element tables with their
// fields and rows, the head tables (Main, CONTRACT, PAKKET) told apart, the relations from owner
// to child with their field pairs. The engine's catalog tables (MSys*) are left out. Written as
// Graphviz DOT, as SVG laid out by Graphviz's library, as a Mermaid ER diagram or as plain text;
// the same database content gives the same output on every engine.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dbase/engine.h"

namespace quandrel::apps {

struct DiagramField {
    std::string name;
    int16_t type = 0;
    int32_t size = 0;
    std::string madeBy;  // the stored file that made it (schema_history.h), or empty
};

struct DiagramTable {
    std::string name;
    bool head = false;                 // Main, CONTRACT or PAKKET
    std::vector<DiagramField> fields;  // in column order
    int64_t rows = 0;
    std::string madeBy;
};

struct DiagramRelation {
    std::string name;
    std::string table;         // the owner
    std::string foreignTable;  // the child
    std::vector<std::pair<std::string, std::string>> fieldPairs;
    std::string madeBy;
};

struct SchemaDiagram {
    std::vector<DiagramTable> tables;        // head tables first, then by name, case aside
    std::vector<DiagramRelation> relations;  // by owner, child and name
};

// True for the head tables the import stores every file under.
bool isHeadTable(const std::string& name);

// Reads the tables, fields, row counts and relations. Throws Failure from the engine.
SchemaDiagram readSchemaDiagram(dbase::Database& database);

// "Text(255)", "Long", ...
std::string fieldTypeText(const DiagramField& field);

std::string diagramDot(const SchemaDiagram& diagram);
std::string diagramMermaid(const SchemaDiagram& diagram);
// The text tells, where it is known, which stored file made a table, field or relation.
std::string diagramText(const SchemaDiagram& diagram);
// The DOT diagram laid out and drawn by Graphviz; throws std::runtime_error when it cannot.
std::string diagramSvg(const SchemaDiagram& diagram);

}  // namespace quandrel::apps
