// Every test starts with the import's shared state cleared: the failure flag, the database
// registry, the engines' notice sink, the messages window and the directory search.
#include "dbase/engine_notices.h"
#include "dbase/registry.h"
#include "fileutil/directory_search.h"
#include "messages/alg.h"
#include "support/fixture.h"
#include "xmlimport/import_failure.h"

namespace {

[[maybe_unused]] const bool registered = [] {
    quandrel::testing::addResetHook(&quandrel::xmlimport::resetXMLFout);
    quandrel::testing::addResetHook(&quandrel::dbase::resetRegistry);
    quandrel::testing::addResetHook(&quandrel::dbase::resetNoticeSink);
    quandrel::testing::addResetHook(&quandrel::messages::resetAlg);
    quandrel::testing::addResetHook(&quandrel::fileutil::resetDirectorySearch);
    return true;
}();

}  // namespace
