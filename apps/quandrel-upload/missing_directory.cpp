/*
 * Turns a refused file whose processed directory does not exist into a note that names that
 * directory. missingProcessedDirectory decides from the outcome and the disk, missingDirectoryText
 * words it, and MissingDirectories::note joins them and remembers what it told, so a thousand
 * files failing on one directory give one note.
 */
#include "missing_directory.h"

#include <filesystem>
#include <system_error>

#include "common/failure_numbers.h"
#include "xmlimport/lees_xml.h"

namespace quandrel::apps {

std::string missingDirectoryText(const std::string& directory) {
    return "de map " + directory +
           " bestaat niet; maak hem aan: daar komt de kopie van elk verwerkt bestand";
}

std::optional<std::string> missingProcessedDirectory(const std::string& sourcePath,
                                                     const xmlimport::IntakeOutcome& outcome) {
    if (outcome.kind != xmlimport::IntakeOutcome::Kind::Refused ||
        outcome.failure.number != failures::kPathNotFound)
        return std::nullopt;
    const std::filesystem::path directory =
        std::filesystem::path(xmlimport::processedPathOf(sourcePath)).parent_path();
    // The overload with an error code does not throw. A directory that cannot be examined gives
    // false and so counts as missing.
    std::error_code ignored;
    if (std::filesystem::is_directory(directory, ignored))
        return std::nullopt;
    return directory.string();
}

std::optional<std::string> MissingDirectories::note(const std::string& sourcePath,
                                                    const xmlimport::IntakeOutcome& outcome) {
    const std::optional<std::string> directory = missingProcessedDirectory(sourcePath, outcome);
    // insert gives second == false for a directory already in the set, so testing and remembering
    // are one step.
    if (!directory || !told_.insert(*directory).second)
        return std::nullopt;
    return missingDirectoryText(*directory);
}

}  // namespace quandrel::apps
