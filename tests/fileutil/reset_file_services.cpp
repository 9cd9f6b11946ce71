// Every test starts with no open files and a fresh messages window.
#include "fileutil/open_files.h"
#include "messages/alg.h"
#include "support/fixture.h"

namespace {

[[maybe_unused]] const bool registered = [] {
    quandrel::testing::addResetHook(&quandrel::fileutil::resetOpenFiles);
    quandrel::testing::addResetHook(&quandrel::messages::resetAlg);
    return true;
}();

}  // namespace
