// File locations remembered in the user's settings store (platform::settingsStore()), under
// the application title "QuandrelOCX": a file the user placed somewhere once is looked for
// there, the user points to it in a file dialog when it is not there, and where it was found
// is stored for the next time.
//
// Directories are stored as POSIX paths ending in "/". Only an absolute one (a leading "/") is
// taken as complete; any other needs a default directory or the user's choice (see below).
#pragma once

#include <string>

#include "common/variant.h"

namespace quandrel::fileutil {

// The application title that names the component's settings.
inline constexpr const char* kApplicationTitle = "QuandrelOCX";

// The text stored under `AppName`, `Section`, `Key`; `Default` itself when nothing is stored
// or the stored text is blank (spaces only). With `StripSuffix`, a value whose text ends in
// `Suffix` loses that ending (and is text from then on). A left-out `Default` reads as "" from
// the store. Failures of the store and of the conversions reach the caller.
Variant GetRegSetting(const Variant& AppName, const Variant& Section, const Variant& Key,
                      const Variant& Default, bool StripSuffix, const Variant& Suffix);

// The full path of `Filename` in the directory stored under section "Main", key `Label`
// (`Default` when nothing is stored; "" when it is left out, so the root "/"), with a "/"
// between them unless the directory ends in one. When `Filename` is "" or no ordinary file is
// there, an open dialog (filter `Selection`, starting in that directory) lets the user point
// to it; a cancel answers "" and stores nothing. Otherwise the directory of the answer, ending
// in "/", is stored under the label, also when the file was found without the dialog.
std::string FullFilename(const Variant& Label, const Variant& Selection, const Variant& Filename,
                         const Variant& Default = Variant::missing());

// The full path of the file `FileNaamInv`, found through section `RegisterSleutel`: the
// directory under key `RegisterWaarde` (GetRegSetting with `DefaultDirectory` as default; a
// directory that is not absolute is replaced by `DefaultDirectory`; a "/" appended when
// missing), followed by the file name stored under key `FileNaamInv` (the name itself by
// default). The file is opened with FileOpen, "INPUT" for an absolute path and "INPUT-Q"
// otherwise, with the filter `Filter` and the directory as FileDir, and closed again; when the
// user chose another file in its dialog, its directory and its file name are stored under the
// two keys. Answers the path, or, when the open failed, an empty value after
// AddMsgBoxMelding("Kan het bestand ", the path, " niet vinden.", "Bestand zoeken", critical).
//
// Handles no failures: a directory that is not absolute needs a `DefaultDirectory`, or the
// conversion's Failure reaches the caller; so do the store's failures.
Variant BepaalVolledigeBestandsnaamReg(const Variant& FileNaamInv, const Variant& RegisterSleutel,
                                       const Variant& RegisterWaarde, const Variant& Filter,
                                       const Variant& DefaultDirectory = Variant::missing());

}  // namespace quandrel::fileutil
