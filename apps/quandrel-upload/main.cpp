// quandrel-upload: the upload control from the command line, for servers and scripts.
#include <quandrel/version.h>
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>

#include "call_command.h"
#include "command_line_scan.h"
#include "config_file.h"
#include "dutch_help.h"
#include "exit_status.h"
#include "output_guard.h"
#include "plan_command.h"
#include "run_command.h"
#include "status_command.h"
#include "usage_error.h"
#include "watch_command.h"

namespace {

// The adjacent literals join at compile time, so QUANDREL_VERSION_STRING has to be a string
// literal itself. The version flag in main prints this text and stops.
constexpr const char* kVersion =
    "quandrel-upload (Quandrel) " QUANDREL_VERSION_STRING
    "\n"
    "Copyright (C) 2026 Quandrel maintainers.\n"
    "Licentie MIT: <https://opensource.org/licenses/MIT>.\n"
    "Dit is vrije software: u mag haar veranderen en verder verspreiden.\n"
    "Er is GEEN GARANTIE, voor zover de wet dat toestaat.";

// Footer of the top-level help only. main sets it on the app after all subcommands exist, so that
// none of them shows it in place of its own notes.
constexpr const char* kProgramNotes =
    "Elk subcommando noemt zijn voorbeelden en afsluitstatus in zijn hulp: quandrel-upload "
    "SUBCOMMANDO --help.";

// The sentence withOutputLost in main appends to the notes of init, schema, call and status. It is
// help text, not the number of the same name in quandrel::apps that withOutputStatus adds to the
// exit status.
constexpr const char* kOutputLost =
    "Ging er uitvoer verloren (standaardfout of -uitvoer gesloten, een --boxes- of --log-bestand "
    "niet te schrijven), dan komt er 4 bij.";

// One description for the four subcommands that take --config: run, plan, watch and status.
constexpr const char* kConfigOption =
    "leest de instellingen uit dit bestand (sleutel = waarde per regel, sleutels zijn de lange "
    "optienamen zonder streepjes); opties op de opdrachtregel gaan voor";

constexpr const char* kInitNotes =
    "Voorbeelden:\n"
    "  quandrel-upload init --database /data/quandrel.sqlite\n"
    "  quandrel-upload init --database postgresql://quandrel@db.example/quandrel\n"
    "\n"
    "Afsluitstatus: 0 als de database klaar is, 2 bij een gebruiksfout of een database die niet "
    "open kan.";

// These notes already hold the sentence about lost output, with run's own sums (0 + 4 = 4, 1 + 4 =
// 5), so main sets them as the footer without withOutputLost. Change the two texts together.
constexpr const char* kRunNotes =
    "De invoermap moet bestaan en \"ontvangen\" in haar pad hebben (bv. /data/ontvangen). De "
    "database moet bestaan: run maakt er geen; maak hem eerst met quandrel-upload init. Raakt de "
    "database onderweg onbereikbaar, dan stopt run na een melding en blijven de overige "
    "bestanden staan. Een map met meer bestanden dan de lijst bevat (32.767) wordt lijst voor "
    "lijst verwerkt; elk bestand wordt een keer per run geprobeerd. Op een terminal toont de "
    "voortgangsregel de opgeslagen bestanden, het aantal per seconde en de resterende tijd; "
    "alleen mislukte bestanden krijgen hun eigen regel.\n"
    "\n"
    "Voorbeelden:\n"
    "  quandrel-upload run --database /data/quandrel.sqlite --input /data/ontvangen\n"
    "  quandrel-upload run --config /etc/quandrel/ontvangen.conf --answer yes -q\n"
    "  quandrel-upload run --database /data/quandrel.sqlite --input /data/ontvangen --only "
    "a.xml\n"
    "\n"
    "Afsluitstatus: 0 als elk gekozen bestand is opgeslagen, 1 als er een niet is opgeslagen, 2 "
    "bij een gebruiksfout, een fout in het configuratiebestand, een database die niet open kan "
    "of een die init nooit klaarmaakte. Ging er uitvoer verloren (standaardfout of -uitvoer "
    "gesloten, --boxes- of --log-bestand niet te schrijven), dan komt er 4 bij (4 of 5): de "
    "bestanden zijn dan wel verwerkt.";

constexpr const char* kPlanNotes =
    "Voorbeelden:\n"
    "  quandrel-upload plan --database /data/quandrel.sqlite --input /data/ontvangen\n"
    "  quandrel-upload plan --config /etc/quandrel/ontvangen.conf --format json\n"
    "\n"
    "Afsluitstatus: 0 als elk gekozen bestand zou worden opgeslagen, 1 als er een niet zou "
    "worden opgeslagen, 2 bij een gebruiksfout, een fout in het configuratiebestand of een "
    "database die niet open kan.";

constexpr const char* kSchemaNotes =
    "Voorbeelden:\n"
    "  quandrel-upload schema --database /data/quandrel.sqlite\n"
    "  quandrel-upload schema --database /data/quandrel.sqlite --format svg > schema.svg\n"
    "\n"
    "Afsluitstatus: 0 als het schema is geschreven, 2 bij een gebruiksfout of een database die "
    "niet open kan.";

constexpr const char* kCallNotes =
    "Voorbeelden:\n"
    "  quandrel-upload call FormatIbmBedrag long:-1234 0000000+\n"
    "  quandrel-upload call MKL long:65536 --hex\n"
    "\n"
    "Afsluitstatus: 0 als het lid zonder fout terugkwam, 1 bij een fout van het lid, 2 bij een "
    "gebruiksfout (een onbekend lid, een argument dat niet te lezen is).";

constexpr const char* kStatusNotes =
    "Wachtend zijn de XML-bestanden in de invoermap, het oudste naar wijzigingstijd. Mislukt zijn "
    "de wachtende bestanden waarvan de laatste poging in het gebeurtenissenbestand van watch "
    "(--events) mislukte. Per machine: de bestanden die zij in het laatste uur opsloeg en het "
    "laatste, uit de tabel MSysStoredFiles van de database.\n"
    "\n"
    "Voorbeelden:\n"
    "  quandrel-upload status --database /data/quandrel.sqlite --input /data/ontvangen\n"
    "  quandrel-upload status --config /etc/quandrel/ontvangen.conf --format json\n"
    "\n"
    "Afsluitstatus: 0 als de stand is geschreven, 2 bij een gebruiksfout, een fout in het "
    "configuratiebestand, of een map, database of gebeurtenissenbestand die niet te lezen is.";

}  // namespace

// Declares the subcommands, each bound to its own options object, then scans the raw arguments for
// --config, puts the settings of that file among them, parses once and starts the command that was
// parsed. The options objects are locals that the parser writes into, so they have to outlive
// app.parse. Usage and configuration errors return kUsageOrDatabase directly; the other results
// pass through withOutputStatus.
int main(int argc, char** argv) {
    using namespace quandrel;
    // Comes before anything that may open a file: with standard error closed, for instance, the
    // first file opened would get descriptor 2 and the messages would be written into it.
    apps::guardStandardStreams();
    CLI::App app{"Laadt XML-bestanden uit een ontvangen-map in een database.", "quandrel-upload"};
    // CLI11 gives a subcommand a copy of its parent's help settings at the moment it is added, so
    // settings meant for all of them have to be on app before the first add_subcommand.
    apps::speakDutch(app);
    app.set_version_flag("--version", std::string(kVersion), "toont de versie en stopt");
    // Exactly one subcommand: none or two is a parse error. The dispatch at the end of main leans
    // on this, as it takes run for granted once the others are ruled out.
    app.require_subcommand(1);
    const auto withOutputLost = [](const char* notes) {
        return std::string(notes) + " " + kOutputLost;
    };
    // Shared by run and call. Both convert the text with parseAnswerPolicy after the parse and
    // dereference the result unchecked, so a word added here must be one that function knows.
    const auto answerPolicy = apps::oneOf({"yes", "no", "ask"});
    std::string configFile;  // read before the parse, see below

    // Used by init alone; the other commands keep their location in their own options object.
    std::string database;
    auto* init = app.add_subcommand("init",
                                    "Maakt de database en de kop-tabellen Main, CONTRACT "
                                    "en PAKKET als ze er nog niet zijn.");
    init->footer(withOutputLost(kInitNotes));
    init->add_option("--database", database,
                     "SQLite-bestand (PAD of sqlite:PAD; een pad met = als sqlite:PAD) of "
                     "PostgreSQL: postgresql://gebruiker@host:poort/database of host=HOST "
                     "dbname=DATABASE ...; het wachtwoord in PGPASSWORD of ~/.pgpass")
        ->required();

    apps::RunOptions run;
    // Kept as text for the parser. It stays empty when --answer is not given, and run.answer then
    // keeps the default of RunOptions.
    std::string answer;
    auto* runCommand =
        app.add_subcommand("run",
                           "Verwerkt de XML-bestanden van een ontvangen-map, zoals de knop van het "
                           "besturingselement doet.");
    runCommand->footer(kRunNotes);
    // Registered so that the parser accepts the option and the help shows it. The path itself is
    // taken from the scan before the parse, not from configFile. The subcommands can share the one
    // string because only one of them can be parsed.
    runCommand->add_option("--config", configFile, kConfigOption);
    // Required means present by the time of the parse: a database line in the configuration file
    // satisfies it too, since the settings of the file are inserted as arguments before that.
    runCommand->add_option("--database", run.database, "de database (zie init); moet al bestaan")
        ->required();
    runCommand->add_option("--input", run.input, "de ontvangen-map met de XML-bestanden")
        ->required();
    runCommand->add_option("--only", run.only, "alleen dit bestand (herhaalbaar)");
    runCommand
        ->add_option("--answer", answer,
                     "antwoord op vragen: yes, no of ask (standaard ask op een terminal, "
                     "anders no)")
        ->check(answerPolicy);
    runCommand->add_option("--boxes", run.boxesFile,
                           "schrijft elke melding als JSON-regel naar dit bestand");
    runCommand->add_option("--log", run.logFile, "schrijft het meldingenlogboek naar dit bestand");
    runCommand->add_flag("-q,--quiet", run.quiet, "geen meldingen op de standaardfout");

    apps::PlanOptions plan;
    auto* planCommand = app.add_subcommand(
        "plan",
        "Laat zien wat run zou doen, bestand voor bestand (tabellen, velden, relaties, rijen, "
        "fouten), en verandert niets: geen rij, geen schema, geen kopie, geen verwijderd bestand.");
    planCommand->footer(kPlanNotes);
    planCommand->add_option("--config", configFile, kConfigOption);
    planCommand->add_option("--database", plan.database, "de database (zie init); moet al bestaan")
        ->required();
    planCommand->add_option("--input", plan.input, "de ontvangen-map met de XML-bestanden")
        ->required();
    // Left out, the list stays empty, and selectedNames takes that to mean every *.XML file of the
    // directory.
    planCommand->add_option("--only", plan.only, "alleen dit bestand (herhaalbaar)");
    planCommand->add_option("--format", plan.format, "text (standaard) of json")
        ->check(apps::oneOf({"text", "json"}));

    apps::SchemaOptions schema;
    auto* schemaCommand = app.add_subcommand(
        "schema",
        "Toont de tabellen met hun velden en aantal rijen en de relaties ertussen, als diagram "
        "(Graphviz) of als tekst.");
    schemaCommand->footer(withOutputLost(kSchemaNotes));
    schemaCommand
        ->add_option("--database", schema.database, "de database (zie init); moet al bestaan")
        ->required();
    schemaCommand->add_option("--format", schema.format, "dot, svg, mermaid of text (standaard)")
        ->check(apps::oneOf({"dot", "svg", "mermaid", "text"}));

    apps::CallOptions call;
    // Text for the same reason as answer above: empty means that call.answer keeps its default.
    std::string callAnswer;
    auto* callCommand = app.add_subcommand(
        "call", "Roept een lid van het meldingenvenster of van AlgFunc aan bij zijn naam.");
    callCommand->footer(withOutputLost(kCallNotes));
    callCommand->add_option("name", call.name, "de naam van het lid, bv. FormatIbmBedrag")
        ->required();
    // A positional argument such as -5 would be read as an option, hence the advice to put --
    // before it. With a type in front, as in long:-1234, the word starts with a letter and needs
    // no --.
    callCommand->add_option("arguments", call.arguments,
                            "argumenten: int:N long:N dbl:X cur:X str:T hex:HEX bool:true|false "
                            "empty null missing, of een los woord (tekst); zet -- voor "
                            "argumenten die met - beginnen");
    callCommand->add_flag("--hex", call.hex, "teksten in het resultaat als hexadecimale codes");
    callCommand->add_option("--answer", callAnswer, "antwoord op vragen: yes, no of ask")
        ->check(answerPolicy);
    callCommand->add_option("--boxes", call.boxesFile,
                            "schrijft elke melding als JSON-regel naar dit bestand");
    callCommand->add_flag("-q,--quiet", call.quiet, "geen meldingen op de standaardfout");

    apps::WatchOptions watch;
    // The options of watch are declared by addWatchCommand; only --config is added here, because
    // it binds to the string in this function.
    auto* watchCommand = apps::addWatchCommand(app, watch);
    watchCommand->add_option("--config", configFile, kConfigOption);

    apps::StatusOptions status;
    auto* statusCommand = app.add_subcommand(
        "status",
        "Toont hoe het met een ontvangen-map gaat: wat er wacht en sinds wanneer, wat er mislukte "
        "en waarom, en wat elke machine het laatste uur opsloeg.");
    statusCommand->footer(withOutputLost(kStatusNotes));
    statusCommand->add_option("--config", configFile, kConfigOption);
    statusCommand->add_option("--database", status.database, "de database (zie init)")->required();
    statusCommand->add_option("--input", status.input, "de ontvangen-map")->required();
    statusCommand->add_option("--events", status.eventsFile,
                              "het gebeurtenissenbestand van watch, voor wat er mislukte");
    statusCommand->add_option("--format", status.format, "text (standaard) of json")
        ->check(apps::oneOf({"text", "json"}));

    // Set after the subcommands, which would take it over.
    app.footer(kProgramNotes);

    // argv[0], the program's name, is left out: the parse of a vector expects the arguments alone,
    // and the positions in the scan count from the first real argument.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Runs on the arguments as typed, before anything is inserted, so scan.subcommandAt is an
    // index into this very vector. It needs the subcommands and their options declared, so it
    // cannot move up.
    const apps::CommandLineScan scan = apps::scanCommandLine(app, arguments, "--config");
    // Ends a usage error: the text, then where to find help. With plan recognised the second line
    // reads "Zie: quandrel-upload plan --help", with no subcommand "Zie: quandrel-upload --help".
    // The status needs no withOutputStatus, which leaves a usage error as it is.
    const auto refuse = [&](const std::string& text) {
        std::cerr << "quandrel-upload: " << text << "\nZie: quandrel-upload"
                  << (scan.subcommand ? " " + scan.subcommand->get_name() : std::string())
                  << " --help\n";
        return apps::kUsageOrDatabase;
    };
    // Comes before the configuration file is read, so a mistake on the command line is told first,
    // even when the file has errors too.
    if (!scan.unknown.empty())
        return refuse(scan.unknown);

    // The file's settings go in right after the subcommand, where options of the command line
    // that are not in the file follow them.
    std::vector<apps::ConfigSetting> fromFile;
    // Both are needed: without a subcommand there are no options to match the settings with and no
    // place to insert them. The parse then reports the missing subcommand by itself.
    if (scan.value && scan.subcommand) {
        try {
            fromFile =
                apps::settingsFor(*scan.subcommand, apps::readConfigFile(*scan.value), scan.given);
        } catch (const apps::ConfigError& e) {
            // A fault in the file is told without the pointer to the help that refuse adds; the
            // exit status is the same.
            std::cerr << "quandrel-upload: " << e.what() << "\n";
            return apps::kUsageOrDatabase;
        }
        std::vector<std::string> settings;
        for (const apps::ConfigSetting& setting : fromFile) {
            // A setting may yield no argument at all. It has to be skipped, as an empty string in
            // the list would reach the parser as a positional argument.
            if (std::string argument = apps::argumentOf(*scan.subcommand, setting);
                !argument.empty())
                settings.push_back(std::move(argument));
        }
        // The settings have to follow the subcommand's name, since before it the parser would look
        // for them among the options of app. For "plan --only a.xml" subcommandAt is 0, so they go
        // in at index 1, between "plan" and "--only". This also keeps them ahead of a "--", after
        // which nothing is read as an option.
        arguments.insert(arguments.begin() + static_cast<long>(scan.subcommandAt) + 1,
                         settings.begin(), settings.end());
    }

    try {
        // CLI11 takes arguments from the back of the vector it is given, so the first one has to
        // be last. Reverse only after the insertion above, which counts from the front.
        std::reverse(arguments.begin(), arguments.end());
        app.parse(arguments);
    } catch (const CLI::ParseError& e) {
        // CLI11 also reports --help and --version by throwing, with exit code 0. app.exit prints
        // the text asked for, and withOutputStatus notices when that could not be written.
        if (e.get_exit_code() == 0)
            return apps::withOutputStatus(app.exit(e));
        std::string text = apps::usageErrorText(app, e);
        // An error in an option that came from the file is told with its place there: a setting
        // with key format matches an error on --format, and its `where` goes in front of the text.
        // Errors on other options keep their text.
        for (const apps::ConfigSetting& setting : fromFile) {
            if (apps::optionOfError(e) == "--" + setting.key)
                text = setting.where + ": " + text;
        }
        return refuse(text);
    }
    // From here on the parse has succeeded and exactly one of these tests, or the fall-through to
    // run, applies. Each command finishes before withOutputStatus looks at the streams, so a write
    // that fails only at the flush still counts.
    if (init->parsed())
        return apps::withOutputStatus(apps::runInit(database));
    if (planCommand->parsed())
        return apps::withOutputStatus(apps::runPlan(plan));
    if (schemaCommand->parsed())
        return apps::withOutputStatus(apps::runSchema(schema));
    if (callCommand->parsed()) {
        // The check on the option has accepted the text by now, which is what allows the
        // dereference.
        if (!callAnswer.empty())
            call.answer = *apps::parseAnswerPolicy(callAnswer);
        return apps::withOutputStatus(apps::runCall(call));
    }
    if (watchCommand->parsed())
        return apps::withOutputStatus(apps::runWatch(watch));
    if (statusCommand->parsed())
        return apps::withOutputStatus(apps::runStatus(status));
    // No test for run is needed: one subcommand is required and the others have returned. A new
    // subcommand needs its own test above this line, or it would start an upload.
    if (!answer.empty())
        run.answer = *apps::parseAnswerPolicy(answer);
    return apps::withOutputStatus(apps::runUpload(run));
}
