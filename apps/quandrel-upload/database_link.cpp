#include "database_link.h"

#include <memory>

#include "dbase/registry.h"
#include "xmlimport/intake_journal.h"

namespace quandrel::apps {

DatabaseLink::DatabaseLink(std::string location, const OpenedDatabase& opened)
    : location_(std::move(location)), number_(int16_t(dbase::kHostDatabase)) {
    registerOpened(opened);
}

void DatabaseLink::registerOpened(const OpenedDatabase& opened) {
    Variant workspace = std::static_pointer_cast<Object>(opened.workspace);
    Variant database = std::static_pointer_cast<Object>(opened.database);
    dbase::registerWorkspace(workspace);
    dbase::registerDatabase(database);
    xmlimport::moveDeletedSources(registered_, opened.database);
    registered_ = opened.database;
}

std::optional<FailureRecord> DatabaseLink::reopen() {
    // The old connection goes first: a server that limits connections per role must not count
    // the dead one against the new.
    dbase::registry().setDatabase(dbase::kHostDatabase, nullptr);
    dbase::registry().setWorkspace(nullptr);
    try {
        registerOpened(openDatabase(location_, MissingFile::Refuse));
        return std::nullopt;
    } catch (const Failure& f) {
        return f.record();
    }
}

}  // namespace quandrel::apps
