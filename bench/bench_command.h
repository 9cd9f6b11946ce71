// The command line the benchmark programs share:
//     PROGRAM init --database DB
//     PROGRAM run --database DB --input DIR [FLAG]
// with the one flag a program knows of its own.
#pragma once

#include <optional>
#include <string>

namespace quandrel::bench {

struct BenchCommand {
    std::string command;  // "init" or "run"
    std::string database;
    std::string input;
    bool flag = false;  // the program's own flag was given
};

// The command, or nullopt when the words are not one (the caller prints its usage).
inline std::optional<BenchCommand> parseBenchCommand(int argc, char** argv,
                                                     const std::string& flagName) {
    if (argc < 2)
        return std::nullopt;
    BenchCommand parsed;
    parsed.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--database" && i + 1 < argc)
            parsed.database = argv[++i];
        else if (option == "--input" && i + 1 < argc)
            parsed.input = argv[++i];
        else if (option == flagName)
            parsed.flag = true;
        else
            return std::nullopt;
    }
    const bool run = parsed.command == "run";
    if (parsed.database.empty() || run == parsed.input.empty() ||
        (!run && parsed.command != "init"))
        return std::nullopt;
    return parsed;
}

}  // namespace quandrel::bench
