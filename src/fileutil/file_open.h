// Opening files by mode keyword: the one place where the file services open files, and two
// small services built on it that read a whole file and write one.
//
// A keyword names an open kind (open_files.h) and the checks and questions that come first:
//
//   keyword                   first                                          open kind
//   "INPUT", "INPUT-NP"       join FileDir in front of a bare name (a)       SequentialInput
//   "INPUT-Q"                 name dialog                                    SequentialInput
//   "OUTPUT"                  replace question                               SequentialOutput
//   "OUTPUT-NT"               -                                              SequentialOutput
//   "OUTPUT-Q"                name dialog                                    SequentialOutput
//   "OUTPUT-QU"               name dialog, file part in upper case,          SequentialOutput
//                             replace question
//   "APPEND"                  -                                              Append
//   "APPEND-Q"                name dialog                                    Append
//   "BINARY", "INPUT-BINARY"  -                                              Binary
//   "BINARY-WRITE"            -                                              BinaryWriteOnly
//   "BINARY-Q",               name dialog                                    Binary
//   "INPUT-BINARY-Q"
//   "INPUT-BINARY-SHARED"     -                                              BinaryReadOnlyShared
//   "INPUT-SHARED-NQ"         quiet join (b)                                 SequentialInputShared
//   "INPUT-BINARY-SHARED-NQ"  quiet join (b)                                 BinaryReadOnlyShared
//   "OUTPUT-BINARY"           replace question, emptying                     Binary
//   "OUTPUT-BINARY-NQ"        emptying                                       Binary
//   "OUTPUT-BINARY-Q"         name dialog, replace question, emptying        Binary
//
// (a) With a `FileDir` that is not blank and a `Filenaam` without "/", the name becomes
//     FileDir, "/" and Filenaam, with every "//" then made "/" in one pass from the left (so
//     "//server/share" loses its leading double separator too); the caller's variable gets it.
// (b) With a `FileDir` that is not blank, FileDir, "/" and Filenaam as they are; the caller's
//     variable is not changed.
// Name dialog: FileOpenDialog (file_open_dialog.h) with the moment "Q" ("QU" for
//     "OUTPUT-QU"); a cancel ends with -1 and "" in `Filenaam`.
// Replace question: when the file exists, an OK/Cancel box with `Filenaam` as prompt, titled
//     "Bestand bestaat reeds, vervangen?"; Cancel ends with -1, the file untouched.
// Emptying: the file is opened as sequential output (created or cut to length 0) and closed
//     before the binary open.
//
// Paths are POSIX paths: "/" is the one separator, and only "/" makes a name a path. Keywords
// are compared in upper case, exactly ("INPUT " is no keyword).
#pragma once

#include <string>

#include "common/variant.h"

namespace quandrel::fileutil {

// Opens `Filenaam` as `FileMode` says and answers its file number (a 16-bit integer), the
// lowest free one, or -1. `FileTypes` is the filter of the dialogs ("" for all files) and
// every dialog starts in `FileDir` when it is given. `Filenaam` receives the joined path of
// (a), the name chosen in a dialog, the upper-cased name of "OUTPUT-QU", or "" after a
// cancelled dialog.
//
// An unknown keyword shows the box "Onbekende open opdracht aangetroffen" (OK, no icon,
// `FileMode` as title) and answers -1. A failed open asks what to do: a missing directory
// (76) on a keyword that does not begin with "INPUT" offers to create it (MkPath with "J");
// every other failure shows the dialog "Kan bestand:... niet vinden, geef de bestandsnaam"
// (FileOpenDialog, moment "E"). A created directory or a chosen file retries the step that
// failed, as often as it fails; a cancelled question or dialog answers -1.
//
// "INPUT-SHARED-NQ" and "INPUT-BINARY-SHARED-NQ" ask nothing: a failed open writes the line
// "File: ", the name, " ", the failure's description, "(", its number with a sign position
// and ")" to the messages window and answers -1. The name is the joined one of (b) for
// "INPUT-SHARED-NQ" and `Filenaam` as passed for "INPUT-BINARY-SHARED-NQ".
//
// Only a full table of file numbers throws (Failure 67), before anything else is done.
//
// One mend: the replace question is asked for a dot file too. FileExists does not see hidden
// files, so without the question a dot file would be replaced without a word.
Variant FileOpen(Variant& Filenaam, const Variant& FileTypes, const Variant& FileMode,
                 const Variant& FileDir = Variant::missing());

// The whole content of the file `file1`, one character per byte read as Windows-1252, opened
// as "INPUT-BINARY" (so a missing file is created empty and gives ""). After a failed open
// (its dialog included) it writes "GetFile: Geen bestand opgegeven" to the messages window and
// answers "*ERROR*". `file1` receives what FileOpen puts in its name.
std::string GetFile(Variant& file1);

// Writes `Buffer` (its text, as Windows-1252 bytes, with no tag before it) as the whole
// content of the file `file1` and answers true; false when the file could not be opened.
// With `Replace` an existing file is replaced without a question ("OUTPUT-BINARY-NQ");
// without it the replace question comes first ("OUTPUT-BINARY"). `file1` receives what
// FileOpen puts in its name. A `Buffer` that does not convert to text (null) throws the
// conversion's Failure before anything is opened.
bool PutFile(Variant& file1, const Variant& Buffer, bool Replace = false);

}  // namespace quandrel::fileutil
