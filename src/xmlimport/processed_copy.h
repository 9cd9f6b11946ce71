// The processed copy of one source: the archive of what was stored.
//
// The processed directory holds only copies of stored files. So the copy is checked before
// anything is stored, written once the file's rows are, and only a commit makes it stay:
//
//   ProcessedCopy copy(processedPath, source, database->LocalFiles());  // refuses, or may go on
//   ... store the rows ...
//   copy.write();              // on disk before the commit
//   commit;
//   copy.publish();            // in place before the source is deleted
//
// A copy that is not published is taken back when it goes out of scope, so a file that fails
// leaves the processed directory as it was, an earlier copy of the same name byte for byte.
//
// A new copy is written in place and flushed with its directory: a crash before the commit can
// leave it (or part of it) beside its source, which the next intake stores and copies again. A
// copy that replaces an existing one is written under a temporary name beside it
// (".NAME.quandrel-tmp", private_name.h; made afresh, never through a link) and renamed over it by
// publish: a crash leaves the old copy or the new one, never part of either.
//
// The copy keeps the source's permission bits: a private file stays private.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "xmlimport/descriptor.h"
#include "xmlimport/source_file.h"

namespace quandrel::xmlimport {

class ProcessedCopy {
  public:
    // Checks that the copy may go to `path`. Refuses (throws Failure, 75) a path that is the
    // source itself (the processed directory leads back to the received one), one of
    // `protectedFiles` (the database's files, see Database::LocalFiles), or one where something
    // other than a file or a link stands (a directory, a pipe, a device), which no rename after
    // the commit could replace. The directory must exist already; that shows when the copy is
    // written.
    ProcessedCopy(std::string path, const SourceFile& source,
                  const std::vector<std::string>& protectedFiles);
    ~ProcessedCopy();
    ProcessedCopy(const ProcessedCopy&) = delete;
    ProcessedCopy& operator=(const ProcessedCopy&) = delete;

    const std::string& path() const { return path_; }
    // True when a file stood at the path when the copy was checked.
    bool replacesAFile() const { return existed_; }

    // Writes the copy and flushes it, so that it is whole on disk; see the head of this file.
    void write();
    // The copy written, open for reading (-1 before write): the bytes stored. Nothing writes into
    // a copy once it is made (a later one is a file of its own, renamed over it), so the store
    // walks these bytes in place.
    int written() const { return written_ ? written_->get() : -1; }
    // What write() would refuse before writing anything (a missing or unwritable directory),
    // refused the same way, leaving the directory untouched: for a dry run.
    void checkWritable() const;
    // Keeps the copy: puts a replacing copy in place and flushes its directory. After a failure
    // the copy is taken back like one never published.
    void publish();

  private:
    void discard() noexcept;

    std::string path_;
    std::string temporary_;
    const SourceFile& source_;
    std::unique_ptr<Descriptor> written_;
    bool existed_ = false;
    enum class State { Checked, WrittenInPlace, WrittenAside, Published } state_ = State::Checked;
};

}  // namespace quandrel::xmlimport
