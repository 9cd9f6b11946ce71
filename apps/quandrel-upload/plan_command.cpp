/*
 * Carries out the plan and schema commands, which print what they find on standard output. runPlan
 * opens the directory and database, has PlanIntake work out a FilePlan per file and writes them as
 * JSON (planJson) or as text (printPlan). runSchema reads the tables and relations into a diagram
 * and prints it in the chosen format. Both answer kUsageOrDatabase when the database cannot be
 * opened or read.
 */
#include "plan_command.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "common/failure.h"
#include "dbase/registry.h"
#include "exit_status.h"
#include "failure_json.h"
#include "hosting/database_location.h"
#include "hosting/schema_diagram.h"
#include "hosting/schema_history.h"
#include "intake_target.h"
#include "missing_directory.h"
#include "xmlimport/intake_plan.h"

namespace quandrel::apps {
namespace {

using Json = nlohmann::ordered_json;
using xmlimport::FilePlan;
using xmlimport::IntakeOutcome;

// These names are the "outcome" values in the JSON output, so programs that read it depend on
// them. A value outside the enum falls through to "refused".
std::string kindName(IntakeOutcome::Kind kind) {
    switch (kind) {
        case IntakeOutcome::Kind::Stored:
            return "stored";
        case IntakeOutcome::Kind::AlreadyStored:
            return "alreadyStored";
        case IntakeOutcome::Kind::StoredNotDeleted:
            return "storedNotDeleted";
        case IntakeOutcome::Kind::Refused:
            return "refused";
        case IntakeOutcome::Kind::StoredElsewhere:
            return "storedElsewhere";
        case IntakeOutcome::Kind::DatabaseLost:
            return "databaseLost";
    }
    return "refused";
}

// The same outcomes for a reader. Stored and StoredNotDeleted share a text here, while kindName
// keeps them apart.
std::string kindText(IntakeOutcome::Kind kind) {
    switch (kind) {
        case IntakeOutcome::Kind::Stored:
        case IntakeOutcome::Kind::StoredNotDeleted:
            return "wordt opgeslagen";
        case IntakeOutcome::Kind::AlreadyStored:
            return "is al opgeslagen: alleen gekopieerd en verwijderd";
        case IntakeOutcome::Kind::StoredElsewhere:
            return "is van een andere importeur: overgeslagen";
        case IntakeOutcome::Kind::DatabaseLost:
            return "wordt niet opgeslagen: de database is niet bereikbaar";
        case IntakeOutcome::Kind::Refused:
            break;
    }
    return "wordt niet opgeslagen";
}

// Two pairs give "A = B, C = D": the separator is written before each pair but the first, which is
// known by text still being empty.
std::string pairsText(const dbase::SchemaChange& change) {
    std::string text;
    for (const auto& [field, foreign] : change.fieldPairs)
        text += (text.empty() ? "" : ", ") + field + " = " + foreign;
    return text;
}

// Each kind of change has its own set of keys, and "kind" tells a reader which to expect. The keys
// come out in the order written here, as Json is the ordered variant.
Json changeJson(const dbase::SchemaChange& change) {
    using Kind = dbase::SchemaChange::Kind;
    Json json;
    switch (change.kind) {
        case Kind::Table:
            json = {{"kind", "table"}, {"table", change.table}};
            break;
        case Kind::Field:
            json = {{"kind", "field"},
                    {"table", change.table},
                    {"field", change.field},
                    {"type", dbase::fieldTypeName(change.type)},
                    {"size", change.size}};
            break;
        case Kind::Relation: {
            // Started as an array so that a relation without pairs gives [] and not null.
            Json pairs = Json::array();
            for (const auto& [field, foreign] : change.fieldPairs)
                pairs.push_back({{"field", field}, {"foreignField", foreign}});
            json = {{"kind", "relation"},
                    {"name", change.relation},
                    {"table", change.table},
                    {"foreignTable", change.foreignTable},
                    {"fields", pairs}};
            break;
        }
    }
    return json;
}

Json planJson(const FilePlan& plan) {
    Json schema = Json::array();
    for (const auto& change : plan.schema)
        schema.push_back(changeJson(change));
    Json rows = Json::array();
    for (const auto& [table, count] : plan.outcome.rowsPerTable)
        rows.push_back({{"table", table}, {"rows", count}});
    Json boxes = Json::array();
    for (const auto& box : plan.boxes) {
        // The title is present in each box, as null when the box has none; "failure" is added only
        // when there is one.
        boxes.push_back({{"prompt", box.prompt},
                         {"code", box.code},
                         {"title", box.title ? Json(*box.title) : Json(nullptr)}});
        if (box.failure)
            boxes.back()["failure"] = failureJson(*box.failure);
    }
    Json json = {{"file", std::filesystem::path(plan.path).filename().string()},
                 {"path", plan.path},
                 {"outcome", kindName(plan.outcome.kind)},
                 {"wouldStore", plan.wouldStore()},
                 {"schema", schema},
                 {"rows", rows}};
    // Wider than the text output: a file that would not be stored has a "failure" even when its
    // number is 0, and one that would be stored has it when a number other than 0 was recorded.
    if (!plan.wouldStore() || plan.outcome.failure.number != 0) {
        json["failure"] = failureJson(plan.outcome.failure);
    }
    json["boxes"] = boxes;
    return json;
}

// Box prompts end their lines with CR LF: shown indented, line by line.
void printIndented(const std::string& text, const std::string& indent) {
    std::string line;
    for (char c : text) {
        // Only LF ends a line; CR is dropped wherever it stands. "A\r\nB" prints A at the LF and B
        // after the loop.
        if (c == '\r')
            continue;
        if (c == '\n') {
            std::cout << indent << line << "\n";
            line.clear();
        } else {
            line += c;
        }
    }
    // A text that does not end in LF leaves its last line here. One that does leaves nothing, so
    // no empty indented line is added.
    if (!line.empty())
        std::cout << indent << line << "\n";
}

void printPlan(const FilePlan& plan) {
    using Kind = dbase::SchemaChange::Kind;
    std::cout << std::filesystem::path(plan.path).filename().string() << ": "
              << kindText(plan.outcome.kind);
    // The number and description follow only for a file that would not be stored; number 0 means
    // there is no failure to describe.
    if (!plan.wouldStore() && plan.outcome.failure.number != 0) {
        std::cout << ": fout " << plan.outcome.failure.number << " - "
                  << plan.outcome.failure.description;
        if (const std::string subject = subjectText(plan.outcome.failure, false); !subject.empty())
            std::cout << "; " << subject;
    }
    std::cout << "\n";
    // The failure text does not name the directory that was looked for, so it is added here.
    // Unlike MissingDirectories::note this does not remember, so each file concerned gets the
    // line.
    if (const std::optional<std::string> missing =
            missingProcessedDirectory(plan.path, plan.outcome))
        std::cout << "  " << missingDirectoryText(*missing) << "\n";
    for (const auto& change : plan.schema) {
        switch (change.kind) {
            case Kind::Table:
                std::cout << "  + tabel " << change.table << "\n";
                break;
            case Kind::Field:
                std::cout << "  + veld " << change.table << "." << change.field << " "
                          << fieldTypeText({change.field, change.type, change.size, {}}) << "\n";
                break;
            case Kind::Relation:
                std::cout << "  + relatie " << change.relation << ": " << change.table << " -> "
                          << change.foreignTable << " (" << pairsText(change) << ")\n";
                break;
        }
    }
    if (!plan.outcome.rowsPerTable.empty()) {
        // Gives one line such as "  rijen: Main 1, PAKKET 3"; a file without rows gets no line at
        // all.
        std::cout << "  rijen:";
        bool first = true;
        for (const auto& [table, count] : plan.outcome.rowsPerTable) {
            std::cout << (first ? " " : ", ") << table << " " << count;
            first = false;
        }
        std::cout << "\n";
    }
    for (const auto& box : plan.boxes) {
        std::cout << "  melding [" << box.title.value_or("") << "]\n";
        printIndented(box.prompt, "    ");
    }
}

}  // namespace

// Checks the target, selects the names, plans them all and only then prints, so a failure while
// planning leaves standard output empty. The status is kAllStored when each selected file would be
// stored, which includes an empty selection (0 of 0).
int runPlan(const PlanOptions& options) {
    const std::optional<IntakeTarget> target = openIntakeTarget(options.input, options.database);
    // openIntakeTarget has already told the reason on standard error, and so has selectedNames
    // below; a message here would be a second one.
    if (!target)
        return kUsageOrDatabase;
    // References into target, which has to stay alive as long as they are used.
    const std::string& directory = target->directory;
    const OpenedDatabase& opened = target->opened;
    const std::optional<std::vector<std::string>> names =
        selectedNames(directory, options.only, options.input);
    if (!names)
        return kUsageOrDatabase;
    std::vector<std::string> paths;
    for (const std::string& name : *names)
        paths.push_back(directory + "/" + name);

    // PlanIntake is given the database as what the host slot resolves to, not as an object from
    // here, so both registrations have to come before resolveSlot.
    dbase::registerWorkspace(Variant(std::static_pointer_cast<Object>(opened.workspace)));
    dbase::registerDatabase(Variant(std::static_pointer_cast<Object>(opened.database)));
    std::vector<FilePlan> plans;
    try {
        plans = xmlimport::PlanIntake(dbase::resolveSlot(Variant(int16_t(dbase::kHostDatabase))),
                                      paths);
    } catch (const Failure& f) {
        printFailure("kan het plan niet maken", f);
        return kUsageOrDatabase;
    }
    // count_if gives a signed count, hence the cast where it is compared with the number of paths
    // at the end.
    const auto wouldStore = std::count_if(plans.begin(), plans.end(),
                                          [](const FilePlan& plan) { return plan.wouldStore(); });
    if (options.format == "json") {
        Json files = Json::array();
        for (const FilePlan& plan : plans)
            files.push_back(planJson(plan));
        // The location is shown through shownLocation and not as typed, as in the error message of
        // runSchema. "selected" counts the files chosen and "wouldStore" those of them that would
        // be stored.
        const Json json = {{"database", shownLocation(options.database)},
                           {"input", directory},
                           {"files", files},
                           {"selected", paths.size()},
                           {"wouldStore", wouldStore}};
        // File names and messages may hold bytes that are not UTF-8. With replace they come out as
        // the replacement character; the default handler would throw, and this call stands outside
        // the try above.
        std::cout << json.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    } else {
        for (const FilePlan& plan : plans)
            printPlan(plan);
        std::cout << wouldStore << " van " << paths.size()
                  << " bestand(en) zou(den) worden verwerkt; er is niets veranderd\n";
    }
    // Compared with the paths, not with the plans: should there be fewer plans than files, the
    // status is kSomeNotStored.
    return static_cast<size_t>(wouldStore) == paths.size() ? kAllStored : kSomeNotStored;
}

// Reads the whole diagram before it prints. An existing database is required, so asking for the
// schema at a mistyped location does not create one.
int runSchema(const SchemaOptions& options) {
    const std::optional<OpenedDatabase> existing = openExistingDatabase(options.database);
    if (!existing)
        return kUsageOrDatabase;
    const OpenedDatabase& opened = *existing;
    try {
        SchemaDiagram diagram = readSchemaDiagram(*opened.database);
        // The history goes only into the text form, so the three diagram formats do without this
        // extra read. It has to be added before diagramText runs.
        if (options.format == "text")
            addSchemaHistory(diagram, *opened.database);
        if (options.format == "dot")
            std::cout << diagramDot(diagram);
        else if (options.format == "svg")
            std::cout << diagramSvg(diagram);
        else if (options.format == "mermaid")
            std::cout << diagramMermaid(diagram);
        else
            std::cout << diagramText(diagram);
    } catch (const Failure& f) {
        printFailure("kan het schema van " + shownLocation(options.database) + " niet lezen", f);
        return kUsageOrDatabase;
    } catch (const std::runtime_error& e) {
        // Errors that are no Failure have no number to show, so their message is printed as it
        // stands, with the same status.
        std::cerr << "quandrel-upload: " << e.what() << "\n";
        return kUsageOrDatabase;
    }
    return kAllStored;
}

}  // namespace quandrel::apps
