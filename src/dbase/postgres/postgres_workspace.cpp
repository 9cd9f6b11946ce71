#include "dbase/postgres/postgres_workspace.h"

#include <exception>

#include "dbase/engine_failures.h"
#include "dbase/postgres/connection.h"

namespace quandrel::dbase::postgres {
namespace {

constexpr const char* kSource = source::kWorkspace;

}  // namespace

PostgresWorkspace::PostgresWorkspace(Options options) : options_(options) {}

void PostgresWorkspace::checkOpen() const {
    if (closed_)
        failures::raise(failures::kObjectClosed, kSource, "de workspace is gesloten");
}

void PostgresWorkspace::checkTransaction() const {
    checkOpen();
    if (transaction_->depth == 0)
        failures::raise(failures::kNoTransaction, kSource);
}

std::vector<std::shared_ptr<PostgresDatabase>> PostgresWorkspace::liveDatabases() {
    std::vector<std::shared_ptr<PostgresDatabase>> live;
    std::erase_if(databases_, [](const auto& database) { return database.expired(); });
    for (const auto& database : databases_)
        live.push_back(database.lock());
    return live;
}

void PostgresWorkspace::BeginTrans() {
    checkOpen();
    ++transaction_->depth;
}

void PostgresWorkspace::CommitTrans(int32_t) {
    checkTransaction();
    for (const auto& database : liveDatabases())
        database->commitLevel(transaction_->depth);
    --transaction_->depth;
}

void PostgresWorkspace::Rollback() {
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

std::shared_ptr<Database> PostgresWorkspace::OpenDatabase(const std::string& name) {
    checkOpen();
    auto database =
        PostgresDatabase::open(Connection::open(name, options_.lockWait), options_, transaction_);
    databases_.push_back(database);
    return database;
}

void PostgresWorkspace::Close() {
    checkOpen();
    for (const auto& database : liveDatabases())
        database->close();
    databases_.clear();
    transaction_->depth = 0;
    closed_ = true;
}

std::shared_ptr<Workspace> createWorkspace(Options options) {
    return std::make_shared<PostgresWorkspace>(options);
}

Opened open(const std::string& connection, Options options) {
    auto workspace = std::make_shared<PostgresWorkspace>(options);
    auto database = workspace->OpenDatabase(connection);
    return {workspace, database};
}

bool carriesPassword(const std::string& connection) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(connection.c_str(), &error);
    if (!options) {
        std::string message = error ? error : "";
        PQfreemem(error);
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        failures::raise(failures::kInvalidArgument, source::kDatabase,
                        "de verbindingsgegevens zijn niet te lezen: " + message);
    }
    bool found = false;
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        if (std::string_view(option->keyword) == "password" && option->val && *option->val)
            found = true;
    }
    PQconninfoFree(options);
    return found;
}

}  // namespace quandrel::dbase::postgres
