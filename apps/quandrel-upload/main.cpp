// quandrel-upload: the upload control from the command line, for servers and scripts.
#include <CLI/CLI.hpp>
#include <iostream>

#include "call_command.h"
#include "control/identity.h"
#include "run_command.h"

int main(int argc, char** argv) {
    using namespace quandrel;
    CLI::App app{"Laadt XML-bestanden uit een ontvangen-map in een database.", "quandrel-upload"};
    app.set_version_flag("--version", std::string(control::identity::kControlVersion));
    app.require_subcommand(1);

    std::string database;
    auto* init = app.add_subcommand("init",
                                    "Maakt de database en de kop-tabellen Main, CONTRACT "
                                    "en PAKKET als ze er nog niet zijn.");
    init->add_option("--database", database,
                     "SQLite-bestand (PAD of sqlite:PAD) of "
                     "postgresql://gebruiker@host:poort/database")
        ->required();

    apps::RunOptions run;
    std::string answer;
    auto* runCommand =
        app.add_subcommand("run",
                           "Verwerkt de XML-bestanden van een ontvangen-map, zoals de knop van het "
                           "besturingselement doet.");
    runCommand->add_option("--database", run.database, "de database (zie init)")->required();
    runCommand->add_option("--input", run.input, "de map met ontvangen bestanden")->required();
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

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? 0 : apps::kUsageOrDatabase;
    }
    if (init->parsed())
        return apps::runInit(database);
    if (callCommand->parsed()) {
        if (!callAnswer.empty())
            call.answer = *platform::parseAnswerPolicy(callAnswer);
        return apps::runCall(call);
    }
    if (!answer.empty())
        run.answer = *platform::parseAnswerPolicy(answer);
    return apps::runUpload(run);
}
