#include "dbase/sqlite/sqlite_workspace.h"

#include <exception>

#include "dbase/engine_failures.h"

namespace quandrel::dbase::sqlite {
namespace {

constexpr const char* kSource = source::kWorkspace;

}  // namespace

SqliteWorkspace::SqliteWorkspace(Options options) : options_(options) {}

void SqliteWorkspace::checkOpen() const {
    if (closed_)
        failures::raise(failures::kObjectClosed, kSource, "de workspace is gesloten");
}

void SqliteWorkspace::checkTransaction() const {
    checkOpen();
    if (transaction_->depth == 0)
        failures::raise(failures::kNoTransaction, kSource);
}

std::vector<std::shared_ptr<SqliteDatabase>> SqliteWorkspace::liveDatabases() {
    std::vector<std::shared_ptr<SqliteDatabase>> live;
    std::erase_if(databases_, [](const auto& database) { return database.expired(); });
    for (const auto& database : databases_)
        live.push_back(database.lock());
    return live;
}

void SqliteWorkspace::BeginTrans() {
    checkOpen();
    ++transaction_->depth;
}

void SqliteWorkspace::CommitTrans(int32_t) {
    checkTransaction();
    for (const auto& database : liveDatabases())
        database->commitLevel(transaction_->depth);
    --transaction_->depth;
}

void SqliteWorkspace::Rollback() {
    checkTransaction();
    std::exception_ptr firstFailure;
    for (const auto& database : liveDatabases()) {
        try {
            database->rollbackLevel(transaction_->depth);
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    --transaction_->depth;
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

std::shared_ptr<Database> SqliteWorkspace::OpenDatabase(const std::string& name) {
    checkOpen();
    // An absolute path is never taken for anything but a file name (SQLite reads "file:" and
    // ":memory:" otherwise).
    const std::string path = std::filesystem::absolute(name).lexically_normal().string();
    return adopt(
        SqliteDatabase::open(path, Connection::openFile(path, options_.busyWait), transaction_));
}

std::shared_ptr<Database> SqliteWorkspace::openMemoryDatabase() {
    checkOpen();
    return adopt(
        SqliteDatabase::open(":memory:", Connection::openMemory(options_.busyWait), transaction_));
}

std::shared_ptr<Database> SqliteWorkspace::adopt(std::shared_ptr<SqliteDatabase> database) {
    databases_.push_back(database);
    return database;
}

void SqliteWorkspace::Close() {
    checkOpen();
    for (const auto& database : liveDatabases())
        database->close();
    databases_.clear();
    transaction_->depth = 0;
    closed_ = true;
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
