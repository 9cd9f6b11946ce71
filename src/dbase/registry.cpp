/*
 * Keeps the workspace, databases and recordsets in numbered slots, one registry per thread.
 * Numbers pass through slot before they index an array, and objects from the host pass through
 * objectOf before they are stored. The setters replace a single entry and leave related ones
 * alone, so a caller that changes a recordset also has to keep its in-use mark and the database
 * name in step.
 */
#include "dbase/registry.h"

#include "common/failure.h"
#include "common/failure_numbers.h"

namespace quandrel::dbase {
namespace {

// Valid from 0 up to and including 40, which is why the arrays have kLastSlot + 1 entries. The
// sign is checked before the cast, as -1 would become a huge index.
size_t slot(int32_t index) {
    if (index < 0 || index > kLastSlot)
        raise(quandrel::failures::kSubscriptOutOfRange);
    return static_cast<size_t>(index);
}

// Hands out the owning pointer itself, so that registry can fill it and resetRegistry can empty
// it.
std::unique_ptr<Registry>& current() {
    thread_local std::unique_ptr<Registry> instance;
    return instance;
}

// Nothing yields a null pointer, which empties the slot it is stored in; an object of another type
// fails.
template <typename T>
std::shared_ptr<T> objectOf(const Variant& value) {
    std::shared_ptr<Object> object = value.toObject();
    if (!object)
        return nullptr;  // the host's Nothing
    auto typed = std::dynamic_pointer_cast<T>(object);
    if (!typed)
        raise(quandrel::failures::kTypeMismatch);
    return typed;
}

}  // namespace

// The reference is to the slot itself, so it shows a later setDatabase; copy the pointer to keep
// the object.
const std::shared_ptr<Database>& Registry::DbaseDB(int32_t dbNr) const {
    return databases_[slot(dbNr)];
}

const std::shared_ptr<Recordset>& Registry::DbaseRS(int32_t dbNr, int32_t rsNr) const {
    return recordsets_[slot(dbNr)][slot(rsNr)];
}

bool Registry::DbaseRSInUse(int32_t dbNr, int32_t rsNr) const {
    return inUse_[slot(dbNr)][slot(rsNr)];
}

const std::string& Registry::DbaseDBName(int32_t dbNr) const {
    return names_[slot(dbNr)];
}

void Registry::setWorkspace(std::shared_ptr<Workspace> workspace) {
    workspace_ = std::move(workspace);
}

void Registry::setDatabase(int32_t dbNr, std::shared_ptr<Database> database) {
    databases_[slot(dbNr)] = std::move(database);
}

void Registry::setRecordset(int32_t dbNr, int32_t rsNr, std::shared_ptr<Recordset> recordset) {
    recordsets_[slot(dbNr)][slot(rsNr)] = std::move(recordset);
}

void Registry::setRecordsetInUse(int32_t dbNr, int32_t rsNr, bool inUse) {
    inUse_[slot(dbNr)][slot(rsNr)] = inUse;
}

void Registry::setDatabaseName(int32_t dbNr, std::string name) {
    names_[slot(dbNr)] = std::move(name);
}

void Registry::setLastFailure(int32_t number, std::string description) {
    errNr_ = number;
    errDesc_ = std::move(description);
}

// Made on first use, and again on the first use after resetRegistry. References obtained before a
// reset no longer hold.
Registry& registry() {
    auto& instance = current();
    if (!instance)
        instance = std::make_unique<Registry>();
    return *instance;
}

void resetRegistry() {
    current().reset();
}

void registerWorkspace(const Variant& workspace) {
    // The conversion comes before the store, so a value of the wrong type leaves the present
    // workspace in place.
    registry().setWorkspace(objectOf<Workspace>(workspace));
}

void registerDatabase(const Variant& database) {
    registry().setDatabase(kHostDatabase, objectOf<Database>(database));
}

}  // namespace quandrel::dbase
