/*
 * Builds a batch of XML files for the upload program and judges, after a run that may have been
 * killed, whether each file was stored completely or not at all. Every file carries its own tag in
 * its rows, so the database can be searched per file. The check works on a copy of the database
 * and combines its rows with the state of the source, its copy in the processed directory and the
 * intake journal. Findings are collected as texts instead of stopping at the first one, so one
 * check reports everything that is wrong.
 */
#include "crash_batch.h"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>

#include "hosting/database_location.h"
#include "support/files.h"
#include "upload_process.h"
#include "xmlimport/intake_journal.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

// The tag goes into Polis, Adres and Doos, but not into CONTRACT and PAKKET. Those two can only be
// reached through the rows they own, which is why the check also compares their totals.
std::string fileBytes(const CrashBatchFile& file, int index) {
    // The leaf Extra<n> adds a field to Polis now and then, so the schema grows during the batch.
    const std::string extra = "Extra" + std::to_string(index % 4);
    std::string bytes = "<?xml version=\"1.0\"?>\r\n<Bericht>\r\n<CONTRACT>\r\n";
    for (int row = 1; row <= file.polisRows; ++row) {
        bytes += "<Polis><Bestand>" + file.tag + "</Bestand><Volg>" + std::to_string(row) +
                 "</Volg><" + extra + ">" + std::to_string(index) + "</" + extra +
                 "><Adres><Bestand>" + file.tag + "</Bestand><Straat>Dorpsweg " +
                 std::to_string(row) + "</Straat></Adres></Polis>\r\n";
    }
    bytes += "</CONTRACT>\r\n";
    if (file.pakket)
        bytes += "<PAKKET><Doos><Bestand>" + file.tag + "</Bestand></Doos></PAKKET>\r\n";
    return bytes + "</Bericht>\r\n";
}

// The flag keeps a file that is missing apart from one that is there but empty, since both give an
// empty string.
std::string readIfThere(const fs::path& file, bool& there) {
    there = fs::exists(file);
    return there ? readFile(file) : std::string();
}

// A copy of the database files as the kill left them: checking the copy leaves the files
// themselves, with their write-ahead log, for the next run to recover.
class Snapshot {
  public:
    Snapshot(const fs::path& database, const fs::path& directory)
        : file_(directory / database.filename()) {
        // Files of an earlier check must go first, or an old write-ahead log could end up beside a
        // newer database. The copy is only consistent while no process writes to the original.
        fs::remove_all(directory);
        fs::create_directories(directory);
        for (const char* suffix : {"", "-wal", "-shm"}) {
            const fs::path part = database.string() + suffix;
            if (fs::exists(part))
                fs::copy_file(part, file_.string() + suffix);
        }
        // Opened for writing because SQLite may have to recover the copied log before it can read
        // the tables.
        if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the database snapshot");
        Query names(db_, "SELECT name FROM sqlite_master WHERE type = 'table'");
        while (names.next())
            tables_.insert(names.text(0));
    }
    // Each Query is local to one call and finalizes its statement there, so no statement is open
    // any more when the connection closes.
    ~Snapshot() { sqlite3_close(db_); }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    const fs::path& file() const { return file_; }
    bool hasTable(const std::string& name) const { return tables_.count(name) > 0; }

    // The single number a query answers (its first column of its first row).
    long long number(const std::string& sql, const std::string& bound = {}) const {
        Query query(db_, sql);
        // An empty bound text means that there is nothing to bind, so this cannot search for an
        // empty value.
        if (!bound.empty())
            query.bind(1, bound);
        return query.next() ? query.number(0) : 0;
    }
    std::string text(const std::string& sql) const {
        Query query(db_, sql);
        return query.next() ? query.text(0) : std::string();
    }

  private:
    class Query {
      public:
        Query(sqlite3* db, const std::string& sql) {
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK)
                throw std::runtime_error(std::string("bad check query: ") + sqlite3_errmsg(db));
        }
        ~Query() { sqlite3_finalize(statement_); }
        void bind(int index, const std::string& text) {
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the statement does not depend on
            // the caller's string.
            sqlite3_bind_text(statement_, index, text.c_str(), -1, SQLITE_TRANSIENT);
        }
        bool next() { return sqlite3_step(statement_) == SQLITE_ROW; }
        long long number(int column) { return sqlite3_column_int64(statement_, column); }
        std::string text(int column) {
            const auto* value = sqlite3_column_text(statement_, column);
            // SQLite gives a null pointer for a NULL column, and a std::string may not be built
            // from that.
            return value ? reinterpret_cast<const char*>(value) : "";
        }

      private:
        sqlite3_stmt* statement_ = nullptr;
    };

    fs::path file_;
    sqlite3* db_ = nullptr;
    std::set<std::string> tables_;
};

// The rows of one file, counted by its tag.
struct FileRows {
    long long polis = 0;
    long long polisOwners = 0;  // distinct CONTRACT rows that own them
    // Counts CONTRACT rows, not Polis rows: those that own this file's Polis rows and themselves
    // belong to a Main row of type CONTRACT. It is 1 for a whole file, however many Polis rows
    // that has.
    long long ownedByAStoredHead = 0;
    long long adres = 0;
    long long adresOwnedByItsPolis = 0;
    long long doos = 0;
    long long doosOwnedByAStoredHead = 0;

    // The owners need no test here, because they are only found through these rows.
    bool none() const { return polis == 0 && adres == 0 && doos == 0; }
};

FileRows rowsOf(const Snapshot& db, const std::string& tag) {
    FileRows rows;
    // A table may not exist yet when the run was killed early, and a query on a missing table
    // throws. The counts then stay 0, which is also the right answer.
    if (db.hasTable("Polis")) {
        rows.polis = db.number("SELECT count(*) FROM Polis WHERE Bestand = ?1", tag);
        rows.polisOwners =
            db.number("SELECT count(DISTINCT Id_Owner) FROM Polis WHERE Bestand = ?1", tag);
        rows.ownedByAStoredHead = db.number(
            "SELECT count(*) FROM CONTRACT c JOIN Main m ON m.Id = c.Id_Owner "
            "WHERE m.ElemType = 'CONTRACT' AND c.Id IN "
            "(SELECT Id_Owner FROM Polis WHERE Bestand = ?1 AND ElemType_Owner = 'CONTRACT')",
            tag);
    }
    if (db.hasTable("Adres")) {
        rows.adres = db.number("SELECT count(*) FROM Adres WHERE Bestand = ?1", tag);
        rows.adresOwnedByItsPolis = db.number(
            "SELECT count(*) FROM Adres WHERE Bestand = ?1 AND ElemType_Owner = 'Polis' AND "
            "Id_Owner IN (SELECT Id FROM Polis WHERE Bestand = ?1)",
            tag);
    }
    if (db.hasTable("Doos")) {
        rows.doos = db.number("SELECT count(*) FROM Doos WHERE Bestand = ?1", tag);
        rows.doosOwnedByAStoredHead = db.number(
            "SELECT count(*) FROM PAKKET p JOIN Main m ON m.Id = p.Id_Owner "
            "WHERE m.ElemType = 'PAKKET' AND p.Id IN "
            "(SELECT Id_Owner FROM Doos WHERE Bestand = ?1 AND ElemType_Owner = 'PAKKET')",
            tag);
    }
    return rows;
}

// A file with 12 Polis rows and a PAKKET needs 12 Polis under one CONTRACT, 12 Adres each owned by
// a Polis of the same file, and one Doos under a stored head. Stored twice it would show 24 rows
// and two owners, so equality catches duplicates as well as gaps.
bool storedWhole(const FileRows& rows, const CrashBatchFile& file) {
    const long long doos = file.pakket ? 1 : 0;
    return rows.polis == file.polisRows && rows.polisOwners == 1 && rows.ownedByAStoredHead == 1 &&
           rows.adres == file.polisRows && rows.adresOwnedByItsPolis == file.polisRows &&
           rows.doos == doos && rows.doosOwnedByAStoredHead == doos;
}

std::string describe(const FileRows& rows) {
    return "Polis " + std::to_string(rows.polis) + " (owners " + std::to_string(rows.polisOwners) +
           ", under a stored head " + std::to_string(rows.ownedByAStoredHead) + "), Adres " +
           std::to_string(rows.adres) + " (under its Polis " +
           std::to_string(rows.adresOwnedByItsPolis) + "), Doos " + std::to_string(rows.doos);
}

}  // namespace

// Prepares the directories and the database before any file is written. The random draws happen in
// a fixed order, so a generator in the same state gives the same batch again.
CrashBatch::CrashBatch(const fs::path& root, int files, std::mt19937_64& random) : root_(root) {
    fs::create_directories(received());
    fs::create_directories(root_ / "verwerkt");
    const ProcessEnd init =
        runUpload({"init", "--database", database().string()}, root_ / "init.txt");
    if (init.status != 0)
        throw std::runtime_error("quandrel-upload init failed: " + readFile(root_ / "init.txt"));
    std::uniform_int_distribution<int> rows(1, 40);
    std::bernoulli_distribution pakket(0.3);
    for (int i = 0; i < files; ++i) {
        CrashBatchFile file;
        char name[32];
        std::snprintf(name, sizeof name, "F%03d.XML", i + 1);
        file.name = name;
        // The tag begins with the first four characters of the name: F007.XML gets "F007-" and a
        // random number below 1000000.
        file.tag = std::string(name, 4) + "-" + std::to_string(random() % 1000000);
        file.polisRows = rows(random);
        file.pakket = pakket(random);
        file.bytes = fileBytes(file, i);
        writeFile(received() / file.name, file.bytes);
        // The bytes stay in memory as well, because the later checks compare the source and its
        // copy with them.
        files_.push_back(std::move(file));
    }
}

int CrashBatch::remaining() const {
    int count = 0;
    for (const auto& file : files_)
        count += fs::exists(received() / file.name) ? 1 : 0;
    return count;
}

// With final set, the run is taken to have ended normally, so files still waiting become
// violations. Without it, every state that a kill may leave behind is accepted and only counted.
BatchState CrashBatch::check(bool final) const {
    BatchState state;
    const Snapshot db(database(), root_ / "check");
    const std::string integrity = db.text("PRAGMA integrity_check");
    if (integrity != "ok")
        state.violations.push_back("integrity_check: " + integrity);
    // The engine opens the same snapshot, so reading the journal does not touch the files that the
    // next run must recover.
    const apps::OpenedDatabase engine = apps::openDatabase(db.file().string());

    long long mainRows = 0, contractRows = 0, pakketRows = 0;
    for (const auto& file : files_) {
        const fs::path source = received() / file.name;
        const fs::path copy = root_ / "verwerkt" / file.name;
        bool sourceThere = false, copyThere = false;
        const std::string sourceBytes = readIfThere(source, sourceThere);
        const std::string copyBytes = readIfThere(copy, copyThere);
        const FileRows rows = rowsOf(db, file.tag);
        // Captures by reference, so each message describes the rows and files as they were found
        // for this one file.
        auto violation = [&](const std::string& what) {
            state.violations.push_back(file.name + ": " + what + "; " + describe(rows) +
                                       "; source " + (sourceThere ? "there" : "gone") + ", copy " +
                                       (copyThere ? "there" : "missing"));
        };
        if (sourceThere && sourceBytes != file.bytes)
            violation("the source was changed");
        const bool copyExact = copyThere && copyBytes == file.bytes;
        // A kill during copying leaves a beginning of the file, possibly an empty one. That is no
        // violation by itself, but any other difference is.
        const bool copyCutShort = copyThere && !copyExact && file.bytes.starts_with(copyBytes);
        if (copyThere && !copyExact && !copyCutShort)
            violation("the copy differs from the file");

        if (storedWhole(rows, file)) {
            ++state.stored;
            // A stored file accounts for one Main row for its CONTRACT and a second one if it has
            // a PAKKET. The sums are compared with the whole tables after the loop.
            mainRows += file.pakket ? 2 : 1;
            contractRows += 1;
            pakketRows += file.pakket ? 1 : 0;
            // A copy that replaces an earlier one waits whole under its temporary name until
            // the commit is followed by its rename; the source stays until then.
            const fs::path waiting = root_ / "verwerkt" / ("." + file.name + ".quandrel-tmp");
            bool waitingThere = false;
            const std::string waitingBytes = readIfThere(waiting, waitingThere);
            // The temporary copy only counts while the source is there too, since the source may
            // not go before the rename.
            const bool waitingExact = sourceThere && waitingThere && waitingBytes == file.bytes;
            if (!copyExact && !waitingExact)
                violation("stored without its whole copy");
            if (sourceThere) {
                // A run can stop between storing a file and removing its source. That is accepted
                // only if the journal holds this very content, by fingerprint and by bytes; after
                // a complete run the source must be gone.
                xmlimport::IntakeJournal journal(engine.database, source.string());
                if (final)
                    violation("stored, but the source is still there after a complete run");
                else if (!journal.holds(xmlimport::fingerprintOf(source.string(), sourceBytes),
                                        sourceBytes))
                    violation("stored, and the source is still there without a journal entry");
                ++state.pending;
            }
        } else if (rows.none()) {
            // Nothing was stored, so the source must still be there for a later run. A copy that
            // was cut short is only counted, as a kill can leave one.
            ++state.untouched;
            if (!sourceThere)
                violation("the source is gone but nothing was stored");
            if (final)
                violation("not stored by a complete run");
            state.copiesCutShort += copyCutShort ? 1 : 0;
        } else {
            // Neither all rows nor none: this covers missing rows, rows under a wrong owner and a
            // file stored twice.
            violation("stored in part or more than once");
        }
    }
    // Finds head rows that no tagged row leads to, such as a CONTRACT left without its Polis.
    // These three tables must exist by now, as a query on a missing one throws.
    const long long main = db.number("SELECT count(*) FROM Main");
    const long long contract = db.number("SELECT count(*) FROM CONTRACT");
    const long long pakket = db.number("SELECT count(*) FROM PAKKET");
    if (main != mainRows || contract != contractRows || pakket != pakketRows) {
        state.violations.push_back("head rows: Main " + std::to_string(main) + " CONTRACT " +
                                   std::to_string(contract) + " PAKKET " + std::to_string(pakket) +
                                   ", the stored files account for " + std::to_string(mainRows) +
                                   " " + std::to_string(contractRows) + " " +
                                   std::to_string(pakketRows));
    }
    // Goes the other way round, from the directory to the batch, to find names that the loop over
    // the files would not look for.
    for (const auto& entry : fs::directory_iterator(root_ / "verwerkt")) {
        const std::string name = entry.path().filename().string();
        // A copy, or the one temporary name a replaced copy goes through.
        if (std::none_of(files_.begin(), files_.end(), [&](const CrashBatchFile& file) {
                return name == file.name || name == "." + file.name + ".quandrel-tmp";
            }))
            state.violations.push_back(name + ": in the processed directory, but not a copy");
    }
    return state;
}

// Returns the recorded boxes that are neither the start-up box nor the report of a processed file.
// If the file cannot be opened the loop does not run, and the result is empty.
std::vector<std::string> unexpectedBoxes(const fs::path& boxesFile) {
    std::vector<std::string> unexpected;
    std::ifstream in(boxesFile);
    std::string line;
    while (std::getline(in, line)) {
        // getline still returns the text of a last line without a line end, but sets eof. Without
        // this test such a fragment would be reported as an unexpected box.
        if (in.eof())
            break;  // no line end: cut short by the kill
        const bool startUp = line.starts_with("{\"title\": \"><\", \"prompt\": \"Tryout:");
        // The file name stands in the middle of the prompt and varies, so the fixed text before it
        // and behind it is matched separately.
        const bool stored =
            line.starts_with("{\"title\": \"Verwerking\", \"prompt\": \"Bestand ") &&
            line.find(" is verwerkt\", \"code\": 64,") != std::string::npos;
        if (!startUp && !stored)
            unexpected.push_back(line);
    }
    return unexpected;
}

}  // namespace quandrel::testing
