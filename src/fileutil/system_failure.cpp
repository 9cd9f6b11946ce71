/*
 * Sorts a system error into one of five failure numbers, with raiseSystemFailure as the throwing
 * form of the same choice.
 */
#include "fileutil/system_failure.h"

#include "common/failure.h"
#include "common/failure_numbers.h"

namespace quandrel::fileutil {

int32_t failureNumberOf(const std::error_code& error, FailedOn subject) {
    // The portable condition is what std::errc compares with; a code that has none matches no test
    // below and ends as kPathFileAccess.
    const std::error_condition condition = error.default_error_condition();
    if (condition == std::errc::filename_too_long || condition == std::errc::invalid_argument ||
        condition == std::errc::illegal_byte_sequence)
        return failures::kBadFileName;
    // The one condition where the subject counts: the same error gives 53 for a file and 76 for a
    // directory.
    if (condition == std::errc::no_such_file_or_directory)
        return subject == FailedOn::File ? failures::kFileNotFound : failures::kPathNotFound;
    if (condition == std::errc::not_a_directory ||
        condition == std::errc::too_many_symbolic_link_levels)
        return failures::kPathNotFound;
    if (condition == std::errc::too_many_files_open ||
        condition == std::errc::too_many_files_open_in_system)
        return failures::kTooManyFiles;
    return failures::kPathFileAccess;
}

void raiseSystemFailure(const std::error_code& error, FailedOn subject) {
    raise(failureNumberOf(error, subject));
}

}  // namespace quandrel::fileutil
