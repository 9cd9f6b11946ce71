/*
 * Reads tables, fields, row counts and relations into a SchemaDiagram and writes that as DOT,
 * Mermaid, plain text or SVG. readSchemaDiagram sorts tables and relations once and the writers
 * keep that order, so their output does not hinge on how the database lists them. The writers need
 * no database any more; diagramSvg passes the result of diagramDot to Graphviz. In DOT and
 * Mermaid, names go through the helper that fits their place: dotString, html or mermaidWord.
 */
#include "hosting/schema_diagram.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <tuple>

#include "common/text.h"
#include "dbase_logged/schema_changes.h"
#include "hosting/graphviz_library.h"

namespace quandrel::apps {
namespace {

std::string lowered(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 can be.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Names are identifiers to the engine, so the count quotes them; a quote inside is doubled.
std::string quotedName(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

int64_t rowCount(dbase::Database& database, const std::string& table) {
    // The alias gives the count a fixed column name, so it can be read by name whatever the engine
    // would call it.
    auto rows = database.OpenRecordset("SELECT COUNT(*) AS \"Rows\" FROM " + quotedName(table),
                                       dbase::recordset_type::kSnapshot);
    const std::string count = rows->FieldValue("Rows").toText();
    rows->Close();
    try {
        // Reached when the text is no number or does not fit; the table is then shown with 0 rows.
        // Failures of the query itself lie outside the try and reach the caller.
        return std::stoll(count);
    } catch (const std::exception&) {
        return 0;
    }
}

// Text in a DOT string ("...").
std::string dotString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // The backslash is escaped as well, or one at the end of a name would swallow the closing
        // quote. A newline passes unchanged.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Text in an HTML-like label.
std::string html(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Each source character is replaced once and the result is not read again, so the "&" of
        // an entity is not escaped twice: "a<b" becomes "a&lt;b".
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string rowsText(int64_t rows) {
    // The singular is for exactly one: "1 rij", but "0 rijen" and "2 rijen".
    return std::to_string(rows) + (rows == 1 ? " rij" : " rijen");
}

// A word Mermaid takes as an entity or attribute name: other characters become '_'.
std::string mermaidWord(const std::string& name) {
    std::string word;
    for (char c : name) {
        // The test goes byte by byte, so "Order regel" becomes "Order_regel" and a character of
        // several bytes may give several underscores.
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
        word += plain ? c : '_';
    }
    // An empty name still needs a word in its place, or the line would lack an entity or
    // attribute.
    return word.empty() ? "_" : word;
}

std::string pairsText(const DiagramRelation& relation, const char* between) {
    std::string text;
    // With " = " between them, two pairs read "Id = Id_Owner, ElemType = ElemType_Owner"; a
    // relation without pairs gives "".
    for (const auto& [field, foreign] : relation.fieldPairs) {
        if (!text.empty())
            text += ", ";
        text += field + between + foreign;
    }
    return text;
}

}  // namespace

bool isHeadTable(const std::string& name) {
    return name == "Main" || name == "CONTRACT" || name == "PAKKET";
}

std::string fieldTypeText(const DiagramField& field) {
    const std::string name = dbase::fieldTypeName(field.type);
    // The size is shown for text alone, where it is a choice of the schema; for other types the
    // name suffices.
    return field.type == dbase::field_type::kText ? name + "(" + std::to_string(field.size) + ")"
                                                  : name;
}

SchemaDiagram readSchemaDiagram(dbase::Database& database) {
    SchemaDiagram diagram;
    for (const std::string& name : database.TableNames()) {
        const std::shared_ptr<dbase::TableDef> table = database.FindTableDef(name);
        // A name that is listed but cannot be looked up is left out of the diagram rather than
        // ending the reading.
        if (!table)
            continue;
        DiagramTable shown{table->Name(), isHeadTable(table->Name()), {}, 0, {}};
        for (const auto& field : table->AllFields())
            shown.fields.push_back({field->Name(), field->Type(), field->Size(), {}});
        // Runs one count query per table, so the reading takes longer as tables grow.
        shown.rows = rowCount(database, shown.name);
        diagram.tables.push_back(std::move(shown));
    }
    std::sort(diagram.tables.begin(), diagram.tables.end(), [](const auto& a, const auto& b) {
        // Head tables come before the others; the names decide only within the same group.
        if (a.head != b.head)
            return a.head;
        // Case is ignored first, and the exact name settles a tie, so "Abc" and "abc" keep a fixed
        // order: "Abc" comes first.
        return std::make_pair(lowered(a.name), a.name) < std::make_pair(lowered(b.name), b.name);
    });
    const int32_t count = database.RelationCount();
    for (int32_t i = 0; i < count; ++i) {
        const auto relation = database.RelationAt(i);
        DiagramRelation shown{
            relation->Name(), relation->Table(), relation->ForeignTable(), {}, {}};
        for (int32_t f = 0; f < relation->FieldCount(); ++f) {
            const auto pair = relation->Fields(f);
            shown.fieldPairs.emplace_back(pair->Name(), pair->ForeignName());
        }
        diagram.relations.push_back(std::move(shown));
    }
    std::sort(diagram.relations.begin(), diagram.relations.end(), [](const auto& a, const auto& b) {
        // Unlike the table names above, these are compared with case. The relation's name comes
        // last, to order several relations between the same two tables.
        return std::tie(a.table, a.foreignTable, a.name) <
               std::tie(b.table, b.foreignTable, b.name);
    });
    return diagram;
}

std::string diagramDot(const SchemaDiagram& diagram) {
    std::string dot =
        "digraph schema {\n"
        "  graph [rankdir=LR, fontname=\"Helvetica\", nodesep=0.4, ranksep=0.8];\n"
        "  node [shape=plain, fontname=\"Helvetica\", fontsize=11];\n"
        "  edge [fontname=\"Helvetica\", fontsize=9, color=\"#555555\"];\n";
    for (const DiagramTable& table : diagram.tables) {
        const char* colour = table.head ? "#d9d9d9" : "#cfe2f3";
        // The doubled "<<" is meant: the outer pair of angle brackets marks an HTML-like label in
        // DOT, the inner one opens the table. The name is written twice, as node name through
        // dotString and as visible text through html.
        dot += "  " + dotString(table.name) + " [label=<<table border=\"0\" cellborder=\"1\" " +
               "cellspacing=\"0\" cellpadding=\"4\"><tr><td bgcolor=\"" + colour + "\"><b>" +
               html(table.name) + "</b><br/>" + (table.head ? "kop-tabel, " : "") +
               rowsText(table.rows) + "</td></tr>";
        for (const DiagramField& field : table.fields) {
            dot += "<tr><td align=\"left\" port=" + dotString(field.name) + ">" + html(field.name) +
                   " : " + html(fieldTypeText(field)) + "</td></tr>";
        }
        dot += "</table>>];\n";
    }
    for (const DiagramRelation& relation : diagram.relations) {
        // The edge joins whole tables, not the ports of their fields; the label tells which fields
        // meet, on a second line below the relation's name. The node names must go through
        // dotString just as above, or Graphviz would make new nodes.
        dot += "  " + dotString(relation.table) + " -> " + dotString(relation.foreignTable) +
               " [label=" + dotString(relation.name + "\n" + pairsText(relation, " = ")) + "];\n";
    }
    return dot + "}\n";
}

std::string diagramMermaid(const SchemaDiagram& diagram) {
    std::string text = "erDiagram\n";
    for (const DiagramRelation& relation : diagram.relations) {
        // "||--o{" reads as one to zero or more: one row of `table` may have many rows in
        // `foreignTable`. Both names pass through mermaidWord here and in the blocks below, so
        // that they mean the same entity.
        text += "  " + mermaidWord(relation.table) + " ||--o{ " +
                mermaidWord(relation.foreignTable) + " : " +
                dotString(relation.name + ": " + pairsText(relation, " = ")) + "\n";
    }
    for (const DiagramTable& table : diagram.tables) {
        text += "  " + mermaidWord(table.name) + " {\n";
        for (const DiagramField& field : table.fields) {
            // Mermaid wants the type before the name. The size of a text field follows as a quoted
            // comment, since it is no part of the type word.
            text += "    " + dbase::fieldTypeName(field.type) + " " + mermaidWord(field.name);
            if (field.type == dbase::field_type::kText)
                text += " \"" + std::to_string(field.size) + "\"";
            text += "\n";
        }
        text += "  }\n";
    }
    return text;
}

namespace {

// The end of a line of the text: who made what it names, when known.
std::string since(const std::string& madeBy) {
    return madeBy.empty() ? "\n" : ", sinds " + madeBy + "\n";
}

}  // namespace

std::string diagramText(const SchemaDiagram& diagram) {
    std::string text;
    // Two passes over the same list give the two groups; a heading is written even when its group
    // is empty.
    for (const bool head : {true, false}) {
        text += head ? "Kop-tabellen:\n" : "Element-tabellen:\n";
        for (const DiagramTable& table : diagram.tables) {
            if (table.head != head)
                continue;
            // readSchemaDiagram sets no maker, so the ending is a bare line break unless a caller
            // filled in `madeBy`.
            text += "  " + table.name + " (" + rowsText(table.rows) + ")" + since(table.madeBy);
            for (const DiagramField& field : table.fields)
                text += "    " + field.name + " " + fieldTypeText(field) + since(field.madeBy);
        }
    }
    text += "Relaties:\n";
    for (const DiagramRelation& relation : diagram.relations) {
        text += "  " + relation.name + ": " + relation.table + " -> " + relation.foreignTable +
                " (" + pairsText(relation, " = ") + ")" + since(relation.madeBy);
    }
    return text;
}

std::string diagramSvg(const SchemaDiagram& diagram) {
    // Graphviz keeps global state: one layout at a time.
    static std::mutex layout;
    // Declared before the graph, so it is released after it: closing the graph still happens under
    // the lock.
    const std::lock_guard<std::mutex> lock(layout);
    const std::string dot = diagramDot(diagram);
    const GraphvizLibrary& gv = graphvizLibrary();
    // One context for the life of the process: the text measurer of Graphviz's pango plugin
    // keeps a font name of the first context, and reads it freed in a second one.
    static GVC_t* const context = gv.gvContext();
    // A null context is kept like a good one, so later calls end here too instead of trying again.
    if (!context)
        throw std::runtime_error("Graphviz kan niet starten");
    // The pointer closes the graph on every way out, including the exceptions below.
    std::unique_ptr<Agraph_t, decltype(gv.agclose)> graph(gv.agmemread(dot.c_str()), gv.agclose);
    if (!graph)
        throw std::runtime_error("Graphviz kan het diagram niet lezen");
    if (gv.gvLayout(context, graph.get(), "dot") != 0)
        throw std::runtime_error("Graphviz kan het diagram niet opmaken");
    char* data = nullptr;
    unsigned int length = 0;
    const int rendered = gv.gvRenderData(context, graph.get(), "svg", &data, &length);
    // Copies by length, not up to a NUL, and before the buffer goes back to Graphviz; a failed
    // rendering becomes an empty text.
    std::string svg = rendered == 0 && data ? std::string(data, length) : std::string();
    if (data)
        gv.gvFreeRenderData(data);
    // The layout hangs on the graph, so it must be freed before the graph is closed at the end of
    // the function.
    gv.gvFreeLayout(context, graph.get());
    // Tested only now, so that the buffer and the layout are already freed when a failed rendering
    // throws.
    if (svg.empty())
        throw std::runtime_error("Graphviz kan het diagram niet tekenen");
    return svg;
}

}  // namespace quandrel::apps
