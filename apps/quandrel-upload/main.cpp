// quandrel-upload: the upload control from the command line, for servers and scripts.
#include <CLI/CLI.hpp>
#include <iostream>

#include "call_command.h"
#include "control/identity.h"
#include "output_guard.h"
#include "plan_command.h"
#include "run_command.h"
#include "watch_command.h"

namespace {

constexpr const char* kExitStatus =
    "Afsluitstatus: 0 als elk gekozen bestand is opgeslagen, 1 als er een niet is opgeslagen, 2 "
    "bij een gebruiksfout, een database die niet open kan of een die init nooit klaarmaakte. Ging "
    "er uitvoer verloren (standaardfout of -uitvoer gesloten, --boxes- of --log-bestand niet te "
    "schrijven), dan komt er 4 bij (4 of 5): de bestanden zijn dan wel verwerkt.\n";

constexpr const char* kRunNotes =
    "De invoermap moet bestaan en \"ontvangen\" in haar pad hebben (bv. /data/ontvangen). De "
    "database moet bestaan: run maakt er geen; maak hem eerst met quandrel-upload init. Raakt de "
    "database onderweg onbereikbaar, dan stopt run na een melding en blijven de overige "
    "bestanden staan. Een map met meer bestanden dan de lijst bevat (32.767) wordt lijst voor "
    "lijst verwerkt; elk bestand "
    "wordt een keer per run geprobeerd.";

}  // namespace

int main(int argc, char** argv) {
    using namespace quandrel;
    apps::guardStandardStreams();
    CLI::App app{"Laadt XML-bestanden uit een ontvangen-map in een database.", "quandrel-upload"};
    app.set_version_flag("--version", std::string(control::identity::kControlVersion));
    app.require_subcommand(1);
    app.footer(kExitStatus);

    std::string database;
    auto* init = app.add_subcommand("init",
                                    "Maakt de database en de kop-tabellen Main, CONTRACT "
                                    "en PAKKET als ze er nog niet zijn.");
    init->add_option("--database", database,
                     "SQLite-bestand (PAD of sqlite:PAD; een pad met = als sqlite:PAD) of "
                     "PostgreSQL: postgresql://gebruiker@host:poort/database of host=HOST "
                     "dbname=DATABASE ...; het wachtwoord in PGPASSWORD of ~/.pgpass")
        ->required();

    apps::RunOptions run;
    std::string answer;
    auto* runCommand =
        app.add_subcommand("run",
                           "Verwerkt de XML-bestanden van een ontvangen-map, zoals de knop van het "
                           "besturingselement doet.");
    runCommand->footer(std::string(kRunNotes) + "\n\n" + kExitStatus);
    runCommand->add_option("--database", run.database, "de database (zie init); moet al bestaan")
        ->required();
    runCommand->add_option("--input", run.input, "de ontvangen-map met de XML-bestanden")
        ->required();
    runCommand->add_option("--only", run.only, "alleen dit bestand (herhaalbaar)");
    runCommand
        ->add_option("--answer", answer,
                     "antwoord op vragen: yes, no of ask (standaard ask op een terminal, "
                     "anders no)")
        ->check(CLI::IsMember({"yes", "no", "ask"}));
    runCommand->add_option("--boxes", run.boxesFile,
                           "schrijft elke melding als JSON-regel naar dit bestand");
    runCommand->add_option("--log", run.logFile, "schrijft het meldingenlogboek naar dit bestand");
    runCommand->add_flag("--quiet", run.quiet, "geen meldingen op de standaardfout");

    apps::PlanOptions plan;
    auto* planCommand = app.add_subcommand(
        "plan",
        "Laat zien wat run zou doen, bestand voor bestand (tabellen, velden, relaties, rijen, "
        "fouten), en verandert niets: geen rij, geen schema, geen kopie, geen verwijderd bestand.");
    planCommand->footer(
        "Afsluitstatus: 0 als elk gekozen bestand zou worden opgeslagen, 1 als er een niet zou "
        "worden opgeslagen, 2 bij een gebruiksfout of een database die niet open kan.");
    planCommand->add_option("--database", plan.database, "de database (zie init); moet al bestaan")
        ->required();
    planCommand->add_option("--input", plan.input, "de ontvangen-map met de XML-bestanden")
        ->required();
    planCommand->add_option("--only", plan.only, "alleen dit bestand (herhaalbaar)");
    planCommand->add_option("--format", plan.format, "text (standaard) of json")
        ->check(CLI::IsMember({"text", "json"}));

    apps::SchemaOptions schema;
    auto* schemaCommand = app.add_subcommand(
        "schema",
        "Toont de tabellen met hun velden en aantal rijen en de relaties ertussen, als diagram "
        "(Graphviz) of als tekst.");
    schemaCommand->footer(
        "Afsluitstatus: 0 als het schema is geschreven, 2 bij een gebruiksfout of een database "
        "die niet open kan.");
    schemaCommand
        ->add_option("--database", schema.database, "de database (zie init); moet al bestaan")
        ->required();
    schemaCommand->add_option("--format", schema.format, "dot, svg, mermaid of text (standaard)")
        ->check(CLI::IsMember({"dot", "svg", "mermaid", "text"}));

    apps::CallOptions call;
    std::string callAnswer;
    auto* callCommand = app.add_subcommand(
        "call", "Roept een lid van het meldingenvenster of van AlgFunc aan bij zijn naam.");
    callCommand->add_option("name", call.name, "de naam van het lid, bv. FormatIbmBedrag")
        ->required();
    callCommand->add_option("arguments", call.arguments,
                            "argumenten: int:N long:N dbl:X cur:X str:T hex:HEX bool:true|false "
                            "empty null missing, of een los woord (tekst); zet -- voor "
                            "argumenten die met - beginnen");
    callCommand->add_flag("--hex", call.hex, "teksten in het resultaat als hexadecimale codes");
    callCommand->add_option("--answer", callAnswer, "antwoord op vragen: yes, no of ask")
        ->check(CLI::IsMember({"yes", "no", "ask"}));
    callCommand->add_option("--boxes", call.boxesFile,
                            "schrijft elke melding als JSON-regel naar dit bestand");
    callCommand->add_flag("--quiet", call.quiet, "geen meldingen op de standaardfout");

    apps::WatchOptions watch;
    auto* watchCommand = apps::addWatchCommand(app, watch);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? apps::withOutputStatus(0) : apps::kUsageOrDatabase;
    }
    if (init->parsed())
        return apps::withOutputStatus(apps::runInit(database));
    if (planCommand->parsed())
        return apps::withOutputStatus(apps::runPlan(plan));
    if (schemaCommand->parsed())
        return apps::withOutputStatus(apps::runSchema(schema));
    if (callCommand->parsed()) {
        if (!callAnswer.empty())
            call.answer = *apps::parseAnswerPolicy(callAnswer);
        return apps::withOutputStatus(apps::runCall(call));
    }
    if (watchCommand->parsed())
        return apps::withOutputStatus(apps::runWatch(watch));
    if (!answer.empty())
        run.answer = *apps::parseAnswerPolicy(answer);
    return apps::withOutputStatus(apps::runUpload(run));
}
