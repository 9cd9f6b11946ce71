#include "fileutil/file_tests.h"

#include <unistd.h>

#include <cerrno>
#include <exception>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "common/text.h"
#include "fileutil/directory_search.h"
#include "fileutil/system_failure.h"
#include "platform/message_box.h"

namespace quandrel::fileutil {
namespace {

namespace box = platform::box;

// After a bad name the shared search starts afresh on the root "/", so that its next step walks
// a directory that exists rather than whatever the bad name left.
void restartAfterBadName(const Variant& Padnaam) {
    try {
        directorySearch().first("/", attribute::kNormal);
    } catch (const Failure&) {
        // The warning below is all the user gets either way.
    }
    // Reaching a bad name means Padnaam converted to text already.
    const std::string pattern = Padnaam.isMissing() ? std::string() : Padnaam.toText();
    platform::messageBox("Ernstige Systeemfout in ControlledDir. Systeem is onstabiel!",
                         box::kOk | box::kCritical, "Directory:" + pattern + "/");
}

void deleteOrdinaryFiles(const std::string& pattern) {
    const Entries entries = findEntries(pattern, attribute::kNormal);
    if (entries.names.empty())
        raise(failures::kFileNotFound);
    for (const std::string& name : entries.names) {
        const std::filesystem::path file = entries.directory / name;
        // unlink, not remove: a directory that turned up since the search stays.
        if (::unlink(file.c_str()) != 0)
            raiseSystemFailure(std::error_code(errno, std::generic_category()), FailedOn::File);
    }
}

std::string killFailureText(const Failure& failure, const Variant& FileNm) {
    const std::string number = withSignPosition(failure.number());
    if (failure.number() == failures::kPathFileAccess) {
        return "Fout # " + number +
               " Bestand is in gebruik. Sluit eerst de andere applicatie en probeer vervolgens "
               "opnieuw door op 'OK' te drukken. " +
               std::string(kCrLf) + std::string(kCrLf) + "Bestand=" + FileNm.toText();
    }
    return "Fout # " + number + " was aangemaakt door " + failure.source() + "\r" +
           failure.description();
}

}  // namespace

std::string ControlledDir(const Variant& Padnaam, const Variant& Attributes,
                          const Variant& /*ValidPathnaam*/) {
    try {
        if (Padnaam.isMissing())
            return directorySearch().next();
        const int32_t mask = Attributes.isMissing() ? attribute::kNormal : Attributes.toLong();
        return directorySearch().first(Padnaam.toText(), mask);
    } catch (const Failure& failure) {
        if (failure.number() == failures::kBadFileName)
            restartAfterBadName(Padnaam);
    } catch (const std::exception&) {
        // Nothing to tell the user: the empty answer says the search found nothing.
    }
    return {};
}

bool DirExists(const Variant& DirNaam) {
    return !ControlledDir(DirNaam, Variant(attribute::kDirectory)).empty();
}

bool FileExists(const Variant& Bestandsnaam) {
    return !ControlledDir(Bestandsnaam, Variant(attribute::kNormal)).empty();
}

bool FileKill(const Variant& FileNm) {
    for (;;) {
        try {
            deleteOrdinaryFiles(FileNm.toText());
            return true;
        } catch (const Failure& failure) {
            const int32_t answer = platform::messageBox(
                killFailureText(failure, FileNm), box::kOkCancel, "Verwijderen bestand(en)",
                failure.record().helpFile, failure.record().helpContext);
            if (answer != box::kAnswerOk)
                return false;
        }
    }
}

}  // namespace quandrel::fileutil
