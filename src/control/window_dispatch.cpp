/*
 * Makes the functions of the messages log, the file utilities and the conversions callable by name
 * with loosely typed arguments. Each table row pairs a name with its argument counts and a small
 * function that unpacks the arguments and calls the real one. A caller finds a row with
 * findWindowMember and passes it to invokeWindowMember, which checks the count and fills left-out
 * places before it runs the row's function. Values written into the arguments travel back to the
 * caller.
 */
#include "control/window_dispatch.h"

#include <array>
#include <vector>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "common/text.h"
#include "convert/check_box.h"
#include "convert/ibm_amount.h"
#include "convert/packed_integer.h"
#include "convert/rounding.h"
#include "fileutil/file_open.h"
#include "fileutil/file_open_dialog.h"
#include "fileutil/file_tests.h"
#include "fileutil/log_file.h"
#include "fileutil/make_path.h"
#include "fileutil/path_names.h"
#include "fileutil/remembered_locations.h"
#include "fileutil/temp_file.h"
#include "messages/alg.h"

namespace quandrel::control {
namespace {

namespace fu = fileutil;
using Args = std::span<Variant>;

messages::Alg& window() {
    return messages::alg();
}

// An optional Boolean or number: its default when left out.
bool flag(const Variant& v, bool byDefault = false) {
    // Only the missing marker gives the default. An empty value converts to false even where the
    // default is true, and null or text that does not convert throws.
    return v.isMissing() ? byDefault : v.toBoolean();
}
// Left out means black; any other value must convert to a 32-bit number or the call fails.
int32_t colour(const Variant& v) {
    return v.isMissing() ? messages::kBlack : v.toLong();
}

// The two numbers in a row are the required and the optional argument count. A row's function may
// index every place up to their sum without checking, because invokeWindowMember fills the rest,
// so the counts must match the highest index used: AddMelding has 1 and 3 and reads a[0] to a[3].
// Functions without a result are called before a comma that yields an empty Variant. The array
// size must follow the number of rows, as a larger size would leave blank rows at the end.
constexpr std::array<WindowMember, 34> kMembers{{
    // The messages log.
    {"ClearAlg", "Alg", 0, 0, [](Args) { return (window().ClearAlg(), Variant()); }},
    {"PrintAlg", "Alg", 0, 0, [](Args) { return (window().PrintAlg(), Variant()); }},
    {"SetBackColor", "Alg", 3, 0,
     [](Args a) { return (window().SetBackColor(a[0], a[1], a[2]), Variant()); }},
    {"Reposition", "Alg", 3, 0,
     [](Args a) { return (window().Reposition(a[0], a[1], a[2].toBoolean()), Variant()); }},
    {"AddMelding", "Alg", 1, 3,
     [](Args a) {
         // a[1] is handed on as it is, so AddMelding itself sees the missing marker when it is
         // left out; only the last two places get their defaults here. Those two arrive as plain
         // values, so nothing can be written back through them.
         window().AddMelding(a[0], a[1], flag(a[2]), colour(a[3]));
         return Variant();
     }},
    {"AddMsgBoxMelding", "Alg", 2, 4,
     [](Args a) {
         // Of the four optional places, a[2] may arrive as the missing marker, while a[3], a[4]
         // and a[5] are replaced by false, black and false when left out.
         window().AddMsgBoxMelding(a[0], a[1], a[2], flag(a[3]), colour(a[4]), flag(a[5]));
         return Variant();
     }},
    {"AddMsgBoxMeldingJN", "Alg", 3, 2,
     [](Args a) {
         // Here the result of the call goes back to the caller, where the two members above return
         // an empty Variant.
         return window().AddMsgBoxMeldingJN(a[0], a[1], a[2], flag(a[3]), colour(a[4]));
     }},
    {"AfdrukkenMeldingen", "Alg", 0, 0,
     [](Args) { return (window().AfdrukkenMeldingen(), Variant()); }},
    {"OpenLogFile", "Alg", 3, 1,
     [](Args a) { return (fu::OpenLogFile(a[0], a[1], a[2], a[3]), Variant()); }},
    // Directory and file tests.
    {"ControlledDir", "Alg", 0, 3,
     [](Args a) { return Variant(fu::ControlledDir(a[0], a[1], a[2])); }},
    {"DirExists", "Alg", 1, 0, [](Args a) { return Variant(fu::DirExists(a[0])); }},
    {"FileExists", "Alg", 1, 0, [](Args a) { return Variant(fu::FileExists(a[0])); }},
    {"FileKill", "Alg", 1, 0, [](Args a) { return Variant(fu::FileKill(a[0])); }},
    // Files by mode keyword, paths, dialogs, temporary files, remembered locations.
    {"FileOpen", "Alg", 3, 1, [](Args a) { return fu::FileOpen(a[0], a[1], a[2], a[3]); }},
    {"GetFile", "Alg", 1, 0, [](Args a) { return Variant(fu::GetFile(a[0])); }},
    {"PutFile", "Alg", 2, 1, [](Args a) { return Variant(fu::PutFile(a[0], a[1], flag(a[2]))); }},
    {"FileFromFullFilename", "Alg", 1, 0,
     [](Args a) { return Variant(fu::FileFromFullFilename(a[0])); }},
    {"DirFromFullFilename", "Alg", 1, 0,
     [](Args a) { return Variant(fu::DirFromFullFilename(a[0])); }},
    {"MkPath", "Alg", 3, 1,
     [](Args a) { return Variant(fu::MkPath(a[0], a[1], a[2].toBoolean(), flag(a[3]))); }},
    {"FileOpenDialog", "Alg", 4, 1,
     [](Args a) { return Variant(fu::FileOpenDialog(a[0], a[1], a[2], a[3], a[4])); }},
    {"TempFileName", "Alg", 1, 0, [](Args a) { return Variant(fu::TempFileName(a[0])); }},
    {"FullFilename", "Alg", 3, 1,
     [](Args a) { return Variant(fu::FullFilename(a[0], a[1], a[2], a[3])); }},
    {"BepaalVolledigeBestandsnaamReg", "Alg", 4, 1,
     [](Args a) { return fu::BepaalVolledigeBestandsnaamReg(a[0], a[1], a[2], a[3], a[4]); }},
    {"StripLeftTo", "AlgFunc", 3, 0,
     [](Args a) { return Variant(fu::StripLeftTo(a[0], a[1], a[2].toBoolean())); }},
    {"StripRightTo", "AlgFunc", 3, 0,
     [](Args a) { return Variant(fu::StripRightTo(a[0], a[1], a[2].toBoolean())); }},
    {"GetRegSetting", "AlgFunc", 6, 0,
     [](Args a) { return fu::GetRegSetting(a[0], a[1], a[2], a[3], a[4].toBoolean(), a[5]); }},
    // Conversions.
    {"FormatIbmBedrag", "Alg", 2, 0, [](Args a) { return convert::FormatIbmBedrag(a[0], a[1]); }},
    {"ConvertIbmTeken", "Alg", 2, 0, [](Args a) { return convert::ConvertIbmTeken(a[0], a[1]); }},
    {"Round", "Alg", 2, 0, [](Args a) { return convert::Round(a[0], a[1]); }},
    {"MKI", "Alg", 1, 0, [](Args a) { return convert::MKI(a[0]); }},
    {"CVI", "Alg", 1, 0, [](Args a) { return convert::CVI(a[0]); }},
    {"MKL", "Alg", 1, 0, [](Args a) { return convert::MKL(a[0]); }},
    {"CVL", "Alg", 1, 0, [](Args a) { return convert::CVL(a[0]); }},
    {"TransCheckBoxValue", "Alg", 1, 0, [](Args a) { return convert::TransCheckBoxValue(a[0]); }},
}};

}  // namespace

std::span<const WindowMember> windowMembers() {
    return kMembers;
}

// The comparison ignores case, so "mkpath" finds MkPath. The pointer refers to the constant table
// and stays valid for the whole run; an unknown name gives nullptr, which must be tested before
// the row is passed on.
const WindowMember* findWindowMember(std::string_view name) {
    for (const auto& m : kMembers) {
        if (equalsIgnoreCase(m.name, name))
            return &m;
    }
    return nullptr;
}

Variant invokeWindowMember(const WindowMember& member, std::span<Variant> arguments) {
    const size_t given = arguments.size();
    // For AddMelding, with 1 required and 3 optional, 1 to 4 arguments pass, and 5 fail with
    // "AddMelding verwacht 1 tot 4 argument(en), niet 5". A member without optional places names a
    // single number.
    if (given < size_t(member.required) || given > size_t(member.required + member.optional)) {
        throw Failure(
            failures::kWrongArgumentCount,
            std::string(member.name) + " verwacht " + std::to_string(member.required) +
                (member.optional ? " tot " + std::to_string(member.required + member.optional)
                                 : std::string()) +
                " argument(en), niet " + std::to_string(given),
            std::string(member.unit));
    }
    // The member always receives all its places; left-out ones hold the missing marker. Those
    // given are the caller's own variables, so what the member writes back reaches the caller.
    if (given == size_t(member.required + member.optional))
        return member.call(arguments);
    // With 3 arguments for FileOpen, which takes 3 and 1 optional, this holds copies of the three
    // and resize adds one missing marker as the fourth.
    std::vector<Variant> all(arguments.begin(), arguments.end());
    all.resize(size_t(member.required + member.optional), Variant::missing());
    Variant result = member.call(all);
    // Only the places the caller gave are copied back; what the member wrote into a filled-in
    // place is dropped. If the member throws, this step is not reached and the caller's variables
    // keep their old values, whereas in the direct call above writes made before a failure remain.
    std::copy(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(given), arguments.begin());
    return result;
}

}  // namespace quandrel::control
