/*
 * Makes the directory part of a path, trying the deepest level first. A missing directory above
 * makes MkPath call itself for that level and then try again. Failures below travel as exceptions
 * and come out as -1.
 */
#include "fileutil/make_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <string>
#include <system_error>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "fileutil/path_names.h"
#include "fileutil/system_failure.h"
#include "messages/alg.h"
#include "platform/message_box.h"

namespace quandrel::fileutil {
namespace {

namespace box = platform::box;

constexpr int16_t kMade = 0;
constexpr int16_t kNotMade = -1;

// True when a separator comes before the last character: the path has a directory above it to
// be made in. A path without one ("a", "a/") is not made.
bool hasDirectoryAbove(const std::string& pad) {
    // This test also ends the recursion: "/a/" has its first separator at 0, before the last
    // character, and passes, while "/" and "a/" do not.
    return pad.size() >= 2 && pad.find('/') < pad.size() - 1;
}

void makeDirectory(const std::string& pad) {
    if (::mkdir(pad.c_str(), 0777) != 0)
        raiseSystemFailure(std::error_code(errno, std::generic_category()), FailedOn::Directory);
}

}  // namespace

int16_t MkPath(const Variant& Filenaam, const Variant& Vraag, bool MinstensEenByte, bool Melding) {
    // Stands outside the try, so a name that does not convert throws instead of giving -1.
    const std::string pad = StripRightTo(Filenaam, Variant(kSeparator), MinstensEenByte);
    try {
        if (Vraag.toText() == "J" &&
            platform::messageBox(pad, box::kOkCancel, "Pad bestaat niet. Dit pad aanmaken?") !=
                box::kAnswerOk)
            return kNotMade;
        if (!hasDirectoryAbove(pad))
            return kNotMade;
        for (;;) {
            try {
                makeDirectory(pad);
                break;
            } catch (const Failure& failure) {
                // Passing true drops the final "/" first, so "/a/b/" leads to "/a/"; with false
                // the call would get the same directory back and never climb.
                if (failure.number() != failures::kPathNotFound ||
                    MkPath(Variant(pad), Vraag, true, false) != kMade)
                    return kNotMade;
            }
        }
        if (Melding) {
            messages::alg().AddMelding(Variant("Directory aangemaakt:" + pad), Variant(int16_t(1)),
                                       false, messages::kBlack);
        }
        return kMade;
    } catch (const std::exception&) {
        return kNotMade;
    }
}

}  // namespace quandrel::fileutil
