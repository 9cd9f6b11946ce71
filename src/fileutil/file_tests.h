// Directory and file tests: one step of the shared directory search that never fails, the
// yes/no tests built on it, and deletion with a retry dialog.
//
// None of these throws. The arguments are loosely typed, as a host that calls them by name hands
// them over; a left-out optional argument is Variant::missing(). Paths are POSIX paths
// (directory_search.h): "/" is the one separator, and every absolute path starts at the root "/".
#pragma once

#include <string>

#include "common/variant.h"

namespace quandrel::fileutil {

// One step of the shared search (directorySearch()). With `Padnaam` it starts a new search for
// that pattern with the mask `Attributes` (0 when left out) and answers the first name; without
// it, the next name of the running search. "" when nothing (more) matches or the search failed.
// `ValidPathnaam` is accepted and never read or written.
//
// A name the system cannot take (failure 52) restarts the shared search on "/" with mask 0 and
// shows the critical box "Ernstige Systeemfout in ControlledDir. Systeem is onstabiel!", titled
// "Directory:", the pattern and "/". The answer is then "", never the restart's first name, so
// that the tests below cannot take a bad name for an existing one. Other failures answer ""
// without a word.
std::string ControlledDir(const Variant& Padnaam = Variant::missing(),
                          const Variant& Attributes = Variant::missing(),
                          const Variant& ValidPathnaam = Variant::missing());

// True when a directory or an ordinary file matches `DirNaam` (a new search, mask 16). A path
// that ends in "/" asks whether the directory has an entry, and "." and ".." always count.
bool DirExists(const Variant& DirNaam);

// True when an ordinary file matches `Bestandsnaam` (a new search, mask 0): not a directory,
// not a dot file.
bool FileExists(const Variant& Bestandsnaam);

// Deletes every ordinary file that `FileNm` names (wildcards allowed in its last component;
// directories and dot files are never deleted) and answers true. When that fails, including
// when nothing matches, an OK/Cancel box titled "Verwijderen bestand(en)" tells why: for
// refused access (75) "Fout #  75 Bestand is in gebruik. ..." with "Bestand=" and `FileNm`,
// otherwise "Fout # ", the number, " was aangemaakt door ", the source, CR and the description.
// OK tries the whole deletion again; Cancel answers false. As on POSIX, a read-only file in a
// writable directory is deleted; a file in a directory that may not be written is refused (75).
bool FileKill(const Variant& FileNm);

}  // namespace quandrel::fileutil
