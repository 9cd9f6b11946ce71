#include "intake_target.h"

#include <filesystem>
#include <iostream>

namespace quandrel::apps {
namespace {

// The intake takes files only from a directory with this in its path (compared with case).
constexpr const char* kReceived = "ontvangen";

}  // namespace

void printFailure(const std::string& what, const Failure& f) {
    std::cerr << "quandrel-upload: " << what << ": " << f.description() << " (fout " << f.number()
              << ")\n";
}

std::optional<std::string> receivedDirectory(const std::string& input) {
    // The control itself would ask for another folder, and the intake refuses every file
    // outside a received directory: both are settled here, before anything is touched.
    const std::string directory = input.empty() ? std::filesystem::current_path().string() : input;
    if (directory.find(kReceived) == std::string::npos) {
        std::cerr << "quandrel-upload: de invoermap " << directory
                  << " is geen ontvangen-map: alleen bestanden uit een map met \"" << kReceived
                  << "\" in het pad worden verwerkt; geef die map op met --input\n";
        return std::nullopt;
    }
    std::error_code ignored;
    if (!std::filesystem::is_directory(directory, ignored)) {
        std::cerr << "quandrel-upload: de invoermap " << directory
                  << " bestaat niet of is geen map; geef een bestaande map op met --input\n";
        return std::nullopt;
    }
    return directory;
}

std::optional<OpenedDatabase> openExistingDatabase(const std::string& location) {
    try {
        return openDatabase(location, MissingFile::Refuse);
    } catch (const Failure& f) {
        if (f.number() == kMissingDatabase) {
            std::cerr << "quandrel-upload: de database " << shownLocation(location)
                      << " bestaat niet; maak hem eerst met: quandrel-upload init --database "
                      << shownLocation(location) << "\n";
        } else {
            printFailure("kan de database " + shownLocation(location) + " niet openen", f);
        }
        return std::nullopt;
    }
}

}  // namespace quandrel::apps
