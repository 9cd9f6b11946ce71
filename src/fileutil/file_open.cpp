/*
 * Looks up the keyword's steps, runs them in a fixed order and opens the file under a number
 * chosen beforehand. Opening holds a reference to the caller's name, so a join, a dialog or a
 * correction changes the very variable that later steps and retries read. A step that fails goes
 * to the user and is run again, except for the quiet keywords, which log the failure and stop.
 * GetFile and PutFile go through FileOpen for one whole transfer and close the number themselves,
 * also when the transfer fails.
 */
#include "fileutil/file_open.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "common/codepage.h"
#include "common/failure.h"
#include "common/failure_numbers.h"
#include "common/text.h"
#include "fileutil/blank_text.h"
#include "fileutil/directory_search.h"
#include "fileutil/file_open_dialog.h"
#include "fileutil/file_tests.h"
#include "fileutil/make_path.h"
#include "fileutil/open_files.h"
#include "fileutil/path_names.h"
#include "messages/alg.h"
#include "platform/message_box.h"

namespace quandrel::fileutil {
namespace {

namespace box = platform::box;

// What a keyword does before its open, in this order.
enum Step : unsigned {
    kJoin = 1,           // (a)
    kQuietJoin = 2,      // (b); the keyword asks nothing
    kNameDialog = 4,     // moment "Q", or "QU" with kUpperCaseFile
    kUpperCaseFile = 8,  // the file part in upper case
    kReplaceQuestion = 16,
    kEmptying = 32,  // opened as output and closed first
};

struct Keyword {
    std::string_view name;
    unsigned steps;
    OpenKind kind;
};

// The keyword's row is its whole behaviour: run tests these bits and nothing else decides which
// steps are taken.
constexpr std::array<Keyword, 20> kKeywords{{
    {"INPUT", kJoin, OpenKind::SequentialInput},
    {"INPUT-NP", kJoin, OpenKind::SequentialInput},
    {"INPUT-Q", kNameDialog, OpenKind::SequentialInput},
    {"OUTPUT", kReplaceQuestion, OpenKind::SequentialOutput},
    {"OUTPUT-NT", 0, OpenKind::SequentialOutput},
    {"OUTPUT-Q", kNameDialog, OpenKind::SequentialOutput},
    {"OUTPUT-QU", kNameDialog | kUpperCaseFile | kReplaceQuestion, OpenKind::SequentialOutput},
    {"APPEND", 0, OpenKind::Append},
    {"APPEND-Q", kNameDialog, OpenKind::Append},
    {"BINARY", 0, OpenKind::Binary},
    {"BINARY-WRITE", 0, OpenKind::BinaryWriteOnly},
    {"BINARY-Q", kNameDialog, OpenKind::Binary},
    {"INPUT-BINARY", 0, OpenKind::Binary},
    {"INPUT-BINARY-SHARED", 0, OpenKind::BinaryReadOnlyShared},
    {"INPUT-SHARED-NQ", kQuietJoin, OpenKind::SequentialInputShared},
    {"INPUT-BINARY-SHARED-NQ", kQuietJoin, OpenKind::BinaryReadOnlyShared},
    {"INPUT-BINARY-Q", kNameDialog, OpenKind::Binary},
    {"OUTPUT-BINARY", kReplaceQuestion | kEmptying, OpenKind::Binary},
    {"OUTPUT-BINARY-NQ", kEmptying, OpenKind::Binary},
    {"OUTPUT-BINARY-Q", kNameDialog | kReplaceQuestion | kEmptying, OpenKind::Binary},
}};

const Keyword* findKeyword(std::string_view name) {
    for (const Keyword& keyword : kKeywords) {
        if (keyword.name == name)
            return &keyword;
    }
    return nullptr;
}

Variant failed() {
    return Variant(int16_t(-1));
}

// For use while a failure is being reported: the value may be the very thing that did not convert,
// and a second Failure thrown there would escape the handler.
std::string textOrEmpty(const Variant& value) {
    try {
        return value.toText();
    } catch (const Failure&) {
        return {};
    }
}

// One call of FileOpen: the keyword's steps, each retried after the user mended its failure.
class Opening {
  public:
    // The arguments are held by reference, so an Opening must not outlive the call that made it.
    Opening(int16_t number, Variant& Filenaam, const Variant& FileTypes, const Variant& FileMode,
            const Variant& FileDir)
        : number_(number),
          Filenaam_(Filenaam),
          FileTypes_(FileTypes),
          FileMode_(FileMode),
          FileDir_(FileDir) {}

    Variant run() {
        if (!attempt([&] { keyword_ = toUpperAscii(FileMode_.toText()); }))
            return failed();
        const Keyword* keyword = findKeyword(keyword_);
        if (!keyword) {
            platform::messageBox("Onbekende open opdracht aangetroffen", box::kOk,
                                 FileMode_.toText());
            return failed();
        }
        // Quiet keywords leave here, before any step that could bring up a question or dialog.
        if (keyword->steps & kQuietJoin)
            return openQuietly(*keyword);

        if ((keyword->steps & kJoin) && !attempt([&] { joinDirectory(); }))
            return failed();
        if (keyword->steps & kNameDialog) {
            const Variant moment(keyword->steps & kUpperCaseFile ? "QU" : "Q");
            if (FileOpenDialog(Filenaam_, FileTypes_, FileMode_, moment, FileDir_) != 0)
                return failed();
        }
        // Comes after the dialog so that the chosen name is the one changed, and before the
        // replace question so that the question is about the file really opened.
        if ((keyword->steps & kUpperCaseFile) && !attempt([&] { upperCaseFilePart(); }))
            return failed();
        if (keyword->steps & kReplaceQuestion) {
            // There are two ways to stop: attempt is false when the user gave up on a failure,
            // mayReplace is false when the question was answered with Cancel.
            bool mayReplace = false;
            if (!attempt([&] { mayReplace = userMayReplace(); }) || !mayReplace)
                return failed();
        }
        if (keyword->steps & kEmptying) {
            // A binary open keeps the old content, so writing 10 bytes over a file of 100 would
            // leave 90 old ones behind. The close is a step of its own: if it fails, it is retried
            // without opening the file again, and the number must be free before the binary open
            // takes it.
            if (!attempt([&] { open(OpenKind::SequentialOutput); }) ||
                !attempt([&] { openFiles().close(number_); }))
                return failed();
        }
        if (!attempt([&] { open(keyword->kind); }))
            return failed();
        return Variant(number_);
    }

  private:
    // Runs the step until it succeeds; false when the user gave up on mending it.
    template <class Action>
    bool attempt(const Action& step) {
        // There is no limit on the rounds; success or the user ends them. Only the failed step is
        // repeated, so it must be fit to run twice and must read the name afresh. Exceptions other
        // than Failure pass through.
        for (;;) {
            try {
                step();
                return true;
            } catch (const Failure& failure) {
                if (!mended(failure))
                    return false;
            }
        }
    }

    // A missing directory of a file to write is offered for creation; for everything else the
    // user may pick another file.
    bool mended(const Failure& failure) {
        // For a keyword that starts with "INPUT" a new directory would not bring the file to read,
        // so the user is asked for another name.
        if (failure.number() == failures::kPathNotFound && !keyword_.starts_with("INPUT"))
            return MkPath(Filenaam_, Variant("J"), false, false) == 0;
        return FileOpenDialog(Filenaam_, FileTypes_, FileMode_, Variant("E"), FileDir_) == 0;
    }

    // The name is converted at each call, which is how a retry picks up the file chosen in the
    // dialog.
    void open(OpenKind kind) { openFiles().open(number_, Filenaam_.toText(), kind); }

    // With FileDir "/data/" and the name "a.txt", "/data//a.txt" becomes "/data/a.txt". The result
    // holds a separator, so running this again leaves it alone and does not add the directory
    // twice.
    void joinDirectory() {
        if (FileDir_.isMissing())
            return;
        const std::string directory = FileDir_.toText();
        const std::string name = Filenaam_.toText();
        if (isBlank(directory) || name.find(kSeparator) != std::string::npos)
            return;
        Filenaam_ = Variant(replaceAll(directory + kSeparator + name, "//", kSeparator));
    }

    // Unlike joinDirectory this also prefixes a name that has a separator: "/data" and "x/a.txt"
    // give "/data/x/a.txt". Double separators stay.
    std::string quietlyJoined() const {
        const std::string name = Filenaam_.toText();
        if (FileDir_.isMissing())
            return name;
        const std::string directory = FileDir_.toText();
        return isBlank(directory) ? name : directory + kSeparator + name;
    }

    void upperCaseFilePart() {
        const Variant separator(kSeparator);
        Filenaam_ = Variant(StripRightTo(Filenaam_, separator, false) +
                            toUpperAscii(StripLeftTo(Filenaam_, separator, false)));
    }

    bool userMayReplace() {
        // FileExists leaves dot files out; the hidden bit of the search takes them in.
        if (ControlledDir(Filenaam_, Variant(attribute::kHidden)).empty())
            return true;
        return platform::messageBox(Filenaam_.toText(), box::kOkCancel,
                                    "Bestand bestaat reeds, vervangen?") == box::kAnswerOk;
    }

    Variant openQuietly(const Keyword& keyword) {
        // Declared outside the try so that the handler can name the file; it is still empty when
        // the join itself failed.
        std::string joined;
        try {
            joined = quietlyJoined();
            openFiles().open(number_, joined, keyword.kind);
            return Variant(number_);
        } catch (const Failure& failure) {
            const std::string name =
                keyword.name == "INPUT-SHARED-NQ" ? joined : textOrEmpty(Filenaam_);
            messages::alg().AddMelding(Variant("File: " + name + " " + failure.description() + "(" +
                                               withSignPosition(failure.number()) + ")"),
                                       Variant(int16_t(0)), false, messages::kBlack);
            return failed();
        }
    }

    const int16_t number_;
    Variant& Filenaam_;
    const Variant& FileTypes_;
    const Variant& FileMode_;
    const Variant& FileDir_;
    // In upper case, as findKeyword and mended compare it.
    std::string keyword_;
};

// Closes after a failure that is already on its way to the caller.
void closeAfterFailure(int16_t number) {
    try {
        openFiles().close(number);
    } catch (const Failure&) {
        // The first failure is the one to report.
    }
}

}  // namespace

Variant FileOpen(Variant& Filenaam, const Variant& FileTypes, const Variant& FileMode,
                 const Variant& FileDir) {
    // Taken outside the retry loop, so a full table reaches the caller as a Failure and not as a
    // dialog.
    const int16_t number = openFiles().lowestFree();
    return Opening(number, Filenaam, FileTypes, FileMode, FileDir).run();
}

std::string GetFile(Variant& file1) {
    const int16_t number =
        FileOpen(file1, Variant(""), Variant("INPUT-BINARY"), Variant("")).toInteger();
    // An open that succeeded had a name, so the number alone tells.
    if (number <= 0) {
        messages::alg().AddMelding(Variant("GetFile: Geen bestand opgegeven"), Variant(int16_t(0)),
                                   false, messages::kBlack);
        return "*ERROR*";
    }
    OpenFiles& files = openFiles();
    std::string bytes;
    try {
        bytes = files.readAt(number, 0, files.length(number));
    } catch (const Failure&) {
        // Without this the number would stay in use after the throw.
        closeAfterFailure(number);
        throw;
    }
    // Closed before the conversion, so that a failure in the conversion cannot leave the file
    // open.
    files.close(number);
    return codepage::cp1252ToUtf8(bytes);
}

bool PutFile(Variant& file1, const Variant& Buffer, bool Replace) {
    // Converted before the open, because opening already empties the file: a buffer that does not
    // convert leaves the old content as it was.
    const std::string bytes = codepage::utf8ToCp1252(Buffer.toText());
    const Variant keyword(Replace ? "OUTPUT-BINARY-NQ" : "OUTPUT-BINARY");
    const int16_t number = FileOpen(file1, Variant(""), keyword, Variant("")).toInteger();
    if (number <= 0)
        return false;
    OpenFiles& files = openFiles();
    try {
        files.writeAt(number, 0, bytes);
    } catch (const Failure&) {
        closeAfterFailure(number);
        throw;
    }
    // Outside the try, so a failing close is reported as it is and not followed by a second close.
    files.close(number);
    return true;
}

}  // namespace quandrel::fileutil
