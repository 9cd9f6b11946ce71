// Taking a stored source out of the received directory without touching any other version.
//
// A sender may deliver a newer version under the same name at any time: renamed over the one
// being stored, or written again in place. Deleting the name after the commit would delete that
// newer version unread. So the source is taken away first, under its private name beside it
// (".NAME.quandrel-taken", one atomic rename that never replaces a file), and what was taken is
// compared with the version that was stored: the same file (device and inode), length,
// modification time and bytes. Only that version is deleted; anything else is given back under
// its name by a rename that never replaces a file either, and is stored by the next pass. No
// interleaving of the sender's renames and writes with these steps deletes a version that was
// not stored.
//
// A kill between the take and its end leaves the private name. recoverTakenSources settles such
// names: a version the journal holds as stored is deleted (its entry waits for exactly that),
// any other is given back.
#pragma once

#include <filesystem>
#include <string>

#include "dbase/engine.h"
#include "xmlimport/intake_journal.h"
#include "xmlimport/source_file.h"

namespace quandrel::xmlimport {

enum class SourceRemoval {
    Deleted,       // the stored version is gone from the received directory
    OtherVersion,  // another version stood at the name: it stays there, unread
};

// Takes away and deletes the source at `path` if it still holds the version `source` that was
// stored, whose fingerprint is `stored`; `database` (null when there is none) settles a
// leftover at the private name. Throws Failure when the source cannot be taken away (it is
// gone, or the directory refuses the rename): the source then stays as it was. The deletion
// reaches the disk when the directory is flushed.
SourceRemoval removeStoredSource(const std::string& path, const SourceFile& source,
                                 const SourceFingerprint& stored, dbase::Database* database);

// Settles the private names that killed importers left in `directory`: deletes the stored
// versions among them, as `database`'s journal knows them, and gives back the rest. Never
// throws: a name that cannot be settled now waits for the next start.
void recoverTakenSources(const std::filesystem::path& directory,
                         dbase::Database& database) noexcept;

}  // namespace quandrel::xmlimport
