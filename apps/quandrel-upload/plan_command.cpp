#include "plan_command.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "common/database_location.h"
#include "common/failure.h"
#include "common/schema_diagram.h"
#include "dbase/registry.h"
#include "fileutil/directory_search.h"
#include "run_command.h"
#include "xmlimport/intake_plan.h"

namespace quandrel::apps {
namespace {

using Json = nlohmann::ordered_json;
using xmlimport::FilePlan;
using xmlimport::IntakeOutcome;

constexpr const char* kReceived = "ontvangen";

void printFailure(const std::string& what, const Failure& f) {
    std::cerr << "quandrel-upload: " << what << ": " << f.description() << " (fout " << f.number()
              << ")\n";
}

// Opens the database as run does: it must exist. Prints why not and answers false.
bool openExisting(const std::string& location, OpenedDatabase& opened) {
    try {
        opened = openDatabase(location, MissingFile::Refuse);
        return true;
    } catch (const Failure& f) {
        if (f.number() == kMissingDatabase) {
            std::cerr << "quandrel-upload: de database " << shownLocation(location)
                      << " bestaat niet; maak hem eerst met: quandrel-upload init --database "
                      << shownLocation(location) << "\n";
        } else {
            printFailure("kan de database " + shownLocation(location) + " niet openen", f);
        }
        return false;
    }
}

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

std::string pairsText(const dbase::SchemaChange& change) {
    std::string text;
    for (const auto& [field, foreign] : change.fieldPairs)
        text += (text.empty() ? "" : ", ") + field + " = " + foreign;
    return text;
}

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
        boxes.push_back({{"prompt", box.prompt},
                         {"code", box.code},
                         {"title", box.title ? Json(*box.title) : Json(nullptr)}});
    }
    Json json = {{"file", std::filesystem::path(plan.path).filename().string()},
                 {"path", plan.path},
                 {"outcome", kindName(plan.outcome.kind)},
                 {"wouldStore", plan.wouldStore()},
                 {"schema", schema},
                 {"rows", rows}};
    if (!plan.wouldStore() || plan.outcome.failure.number != 0) {
        json["failure"] = {{"number", plan.outcome.failure.number},
                           {"description", plan.outcome.failure.description}};
    }
    json["boxes"] = boxes;
    return json;
}

// Box prompts end their lines with CR LF: shown indented, line by line.
void printIndented(const std::string& text, const std::string& indent) {
    std::string line;
    for (char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n') {
            std::cout << indent << line << "\n";
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        std::cout << indent << line << "\n";
}

void printPlan(const FilePlan& plan) {
    using Kind = dbase::SchemaChange::Kind;
    std::cout << std::filesystem::path(plan.path).filename().string() << ": "
              << kindText(plan.outcome.kind);
    if (!plan.wouldStore() && plan.outcome.failure.number != 0) {
        std::cout << ": fout " << plan.outcome.failure.number << " - "
                  << plan.outcome.failure.description;
    }
    std::cout << "\n";
    for (const auto& change : plan.schema) {
        switch (change.kind) {
            case Kind::Table:
                std::cout << "  + tabel " << change.table << "\n";
                break;
            case Kind::Field:
                std::cout << "  + veld " << change.table << "." << change.field << " "
                          << fieldTypeText({change.field, change.type, change.size}) << "\n";
                break;
            case Kind::Relation:
                std::cout << "  + relatie " << change.relation << ": " << change.table << " -> "
                          << change.foreignTable << " (" << pairsText(change) << ")\n";
                break;
        }
    }
    if (!plan.outcome.rowsPerTable.empty()) {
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

int runPlan(const PlanOptions& options) {
    const std::string directory =
        options.input.empty() ? std::filesystem::current_path().string() : options.input;
    if (directory.find(kReceived) == std::string::npos) {
        std::cerr << "quandrel-upload: de invoermap " << directory
                  << " is geen ontvangen-map: alleen bestanden uit een map met \"" << kReceived
                  << "\" in het pad worden verwerkt; geef die map op met --input\n";
        return kUsageOrDatabase;
    }
    std::error_code ignored;
    if (!std::filesystem::is_directory(directory, ignored)) {
        std::cerr << "quandrel-upload: de invoermap " << directory
                  << " bestaat niet of is geen map; geef een bestaande map op met --input\n";
        return kUsageOrDatabase;
    }
    OpenedDatabase opened;
    if (!openExisting(options.database, opened))
        return kUsageOrDatabase;

    std::vector<std::string> paths;
    try {
        const fileutil::Entries found =
            fileutil::findEntries(directory + "/*.XML", fileutil::attribute::kNormal);
        for (const std::string& name : options.only) {
            if (std::find(found.names.begin(), found.names.end(), name) == found.names.end()) {
                std::cerr << "quandrel-upload: " << name << " staat niet in " << options.input
                          << "\n";
                return kUsageOrDatabase;
            }
        }
        for (const std::string& name : found.names) {
            if (options.only.empty() ||
                std::find(options.only.begin(), options.only.end(), name) != options.only.end())
                paths.push_back(directory + "/" + name);
        }
    } catch (const Failure& f) {
        printFailure("kan de map " + options.input + " niet lezen", f);
        return kUsageOrDatabase;
    }

    dbase::registerWorkspace(Variant(std::static_pointer_cast<Object>(opened.workspace)));
    dbase::registerDatabase(Variant(std::static_pointer_cast<Object>(opened.database)));
    Variant number = int16_t(dbase::kHostDatabase);
    std::vector<FilePlan> plans;
    try {
        plans = xmlimport::PlanIntake(number, paths);
    } catch (const Failure& f) {
        printFailure("kan het plan niet maken", f);
        return kUsageOrDatabase;
    }
    const auto wouldStore = std::count_if(plans.begin(), plans.end(),
                                          [](const FilePlan& plan) { return plan.wouldStore(); });
    if (options.format == "json") {
        Json files = Json::array();
        for (const FilePlan& plan : plans)
            files.push_back(planJson(plan));
        const Json json = {{"database", shownLocation(options.database)},
                           {"input", directory},
                           {"files", files},
                           {"selected", paths.size()},
                           {"wouldStore", wouldStore}};
        std::cout << json.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    } else {
        for (const FilePlan& plan : plans)
            printPlan(plan);
        std::cout << wouldStore << " van " << paths.size()
                  << " bestand(en) zou(den) worden verwerkt; er is niets veranderd\n";
    }
    return static_cast<size_t>(wouldStore) == paths.size() ? kAllStored : kSomeNotStored;
}

int runSchema(const SchemaOptions& options) {
    OpenedDatabase opened;
    if (!openExisting(options.database, opened))
        return kUsageOrDatabase;
    try {
        const SchemaDiagram diagram = readSchemaDiagram(*opened.database);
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
        std::cerr << "quandrel-upload: " << e.what() << "\n";
        return kUsageOrDatabase;
    }
    return kAllStored;
}

}  // namespace quandrel::apps
