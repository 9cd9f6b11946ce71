// A batch of input files for the crash test, whose rows can be told apart, and the check of what
// a run (killed or not) left of it.
//
// Every row of a file carries the file's own tag in its leaf `Bestand`, so the rows of each
// file can be counted. After any kill each file must be in one of two states:
// - stored: its rows exactly once, its copy in the processed directory byte for byte, and its
//   source gone, or still in place byte for byte with the journal holding it (the kill came
//   between the commit and the deletion; the next run only finishes it);
// - untouched: no row of it, its source byte for byte where it was (a copy may exist, cut short
//   when the kill came while it was written: then it is the start of the file).
// The processed directory holds nothing but copies, and the temporary file of a copy that a
// kill caught while it was being replaced.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace quandrel::testing {

struct CrashBatchFile {
    std::string name;   // in the received directory
    std::string tag;    // the value of every `Bestand` leaf of the file
    std::string bytes;  // as written
    int polisRows = 0;  // each with one nested Adres row
    bool pakket = false;
};

// What a check found.
struct BatchState {
    std::vector<std::string> violations;  // empty: the invariant holds
    int stored = 0;                       // of which:
    int pending = 0;                      //   stored, source still in place (journal holds it)
    int untouched = 0;
    int copiesCutShort = 0;  // copies of untouched files that a kill left unfinished
};

class CrashBatch {
  public:
    // Makes the directories and the database (quandrel-upload init) under `root`, and writes
    // `files` input files of random sizes.
    CrashBatch(const std::filesystem::path& root, int files, std::mt19937_64& random);

    std::filesystem::path received() const { return root_ / "ontvangen"; }
    std::filesystem::path database() const { return root_ / "upload.sqlite"; }
    int size() const { return static_cast<int>(files_.size()); }
    // Sources still in the received directory.
    int remaining() const;

    // Checks every file and the database. `final`: after a run that ended by itself, when
    // every file must be stored and finished.
    BatchState check(bool final) const;

  private:
    std::filesystem::path root_;
    std::vector<CrashBatchFile> files_;
};

// The boxes a run showed (its --boxes file) that are neither the start-up box nor the box of a
// stored file; a last line cut short by a kill is passed over.
std::vector<std::string> unexpectedBoxes(const std::filesystem::path& boxesFile);

}  // namespace quandrel::testing
