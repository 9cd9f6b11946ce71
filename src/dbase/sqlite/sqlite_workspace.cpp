/*
 * Opens database files, or one in memory, as databases of one workspace, and offers the functions
 * a host starts with. Each database gets its own connection but the same transaction object, which
 * is how BeginTrans on the workspace reaches them together.
 */
#include "dbase/sqlite/sqlite_workspace.h"

#include <filesystem>

namespace quandrel::dbase::sqlite {

SqliteWorkspace::SqliteWorkspace(Options options) : options_(options) {}

// The absolute path is also the database's name: with /srv as the current directory,
// "data/../upload.db" gives "/srv/upload.db".
std::shared_ptr<Database> SqliteWorkspace::OpenDatabase(const std::string& name) {
    checkOpen();
    // An absolute path is never taken for anything but a file name (SQLite reads "file:" and
    // ":memory:" otherwise).
    const std::string path = std::filesystem::absolute(name).lexically_normal().string();
    return adopt(SqliteDatabase::open(
        path, Connection::openFile(path, options_.busyWait, options_.createMissing),
        transaction()));
}

// Of the options just busyWait applies here, as there is no file to make.
std::shared_ptr<Database> SqliteWorkspace::openMemoryDatabase() {
    checkOpen();
    return adopt(
        SqliteDatabase::open(":memory:", Connection::openMemory(options_.busyWait), transaction()));
}

std::shared_ptr<Workspace> createWorkspace(Options options) {
    return std::make_shared<SqliteWorkspace>(options);
}

Opened open(const std::filesystem::path& file, Options options) {
    auto workspace = std::make_shared<SqliteWorkspace>(options);
    auto database = workspace->OpenDatabase(file.string());
    return {workspace, database};
}

Opened openInMemory(Options options) {
    auto workspace = std::make_shared<SqliteWorkspace>(options);
    auto database = workspace->openMemoryDatabase();
    return {workspace, database};
}

}  // namespace quandrel::dbase::sqlite
