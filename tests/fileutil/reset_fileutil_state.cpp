// Every test starts with no running directory search.
#include "fileutil/directory_search.h"
#include "support/fixture.h"

namespace {

[[maybe_unused]] const bool registered = [] {
    quandrel::testing::addResetHook(&quandrel::fileutil::resetDirectorySearch);
    return true;
}();

}  // namespace
