// The file dialog through which the user names or corrects a file: the messages window's
// common dialog (messages::Alg::CommonDialogAlg), set up for the file services.
#pragma once

#include <cstdint>

#include "common/variant.h"

namespace quandrel::fileutil {

// The filter offered when the caller gives none.
inline constexpr const char* kAllFilesFilter = "Alle bestanden (*.*)|*.*";

// Dialog flags of the two kinds: overwrite question, read-only box hidden, path must exist,
// explorer style for saving; file must exist, path must exist, explorer style for opening.
inline constexpr int32_t kSaveDialogFlags = 0x80806;
inline constexpr int32_t kOpenDialogFlags = 0x81800;

// Shows the dialog modally and answers 0 with the chosen full path in `Filenaam`, or -1 with
// "" in `Filenaam` when the user cancelled or the dialog failed. Never throws.
//
// - Title: with `Moment` "E" (after a failed open) "Kan bestand:", `Filenaam` and
//   " niet vinden, geef de bestandsnaam"; otherwise "Geef de plaats van bestand: " and
//   `Filenaam`, or "Geef de bestandsnaam:" when `Filenaam` is "".
// - Filter: `FileTypes` ("description|pattern|..."), or kAllFilesFilter when it is "".
// - Initial name and directory: the file part of `Filenaam` and `FileDir` when given; without
//   `FileDir` the directory part of `Filenaam`, or the current directory when it has none.
// - Kind: a save dialog (kSaveDialogFlags, so the dialog asks before an existing file is
//   chosen) for the modes "OUTPUT", "OUTPUT-Q", "OUTPUT-BINARY", "OUTPUT-BINARY-Q",
//   "OUTPUT-QU", "APPEND", "APPEND-Q", "BINARY", "BINARY-Q" (compared in upper case); an open
//   dialog (kOpenDialogFlags) for every other mode.
int16_t FileOpenDialog(Variant& Filenaam, const Variant& FileTypes, const Variant& FileMode,
                       const Variant& Moment, const Variant& FileDir = Variant::missing());

}  // namespace quandrel::fileutil
