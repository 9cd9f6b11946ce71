// The file services by name, for a host that calls members by name: the public methods of the
// messages window that live here, and the module functions of AlgFunc.
//
// Each entry says how many arguments the member takes (the optional ones last) and which
// argument, if any, it writes back into the caller's variable. The functions themselves are
// declared in the headers below; a dispatch table binds the names to them.
#pragma once

#include <array>
#include <string_view>

#include "fileutil/file_open.h"
#include "fileutil/file_open_dialog.h"
#include "fileutil/file_tests.h"
#include "fileutil/log_file.h"
#include "fileutil/make_path.h"
#include "fileutil/path_names.h"
#include "fileutil/remembered_locations.h"
#include "fileutil/temp_file.h"

namespace quandrel::fileutil {

enum class Unit { Alg, AlgFunc };

struct FileMethod {
    std::string_view name;
    Unit unit;
    int required;    // arguments that must be given
    int optional;    // arguments that may be left out (Variant::missing()), after the required
    int writesBack;  // 1-based position of the argument written back; 0: none
};

inline constexpr std::array<FileMethod, 18> kFileMethods{{
    {"ControlledDir", Unit::Alg, 0, 3, 0},
    {"DirExists", Unit::Alg, 1, 0, 0},
    {"FileExists", Unit::Alg, 1, 0, 0},
    {"FileKill", Unit::Alg, 1, 0, 0},
    {"FileOpen", Unit::Alg, 3, 1, 1},
    {"GetFile", Unit::Alg, 1, 0, 1},
    {"PutFile", Unit::Alg, 2, 1, 1},
    {"FileFromFullFilename", Unit::Alg, 1, 0, 0},
    {"DirFromFullFilename", Unit::Alg, 1, 0, 0},
    {"MkPath", Unit::Alg, 3, 1, 0},
    {"FileOpenDialog", Unit::Alg, 4, 1, 1},
    {"TempFileName", Unit::Alg, 1, 0, 0},
    {"FullFilename", Unit::Alg, 3, 1, 0},
    {"BepaalVolledigeBestandsnaamReg", Unit::Alg, 4, 1, 0},
    {"OpenLogFile", Unit::Alg, 3, 1, 1},
    {"StripLeftTo", Unit::AlgFunc, 3, 0, 0},
    {"StripRightTo", Unit::AlgFunc, 3, 0, 0},
    {"GetRegSetting", Unit::AlgFunc, 6, 0, 0},
}};

}  // namespace quandrel::fileutil
