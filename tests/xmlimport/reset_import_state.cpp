// Every test starts with the import's failure flag cleared.
#include "support/fixture.h"
#include "xmlimport/import_failure.h"

namespace {

[[maybe_unused]] const bool registered = [] {
    quandrel::testing::addResetHook(&quandrel::xmlimport::resetXMLFout);
    return true;
}();

}  // namespace
