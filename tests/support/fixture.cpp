/*
 * Installs the scripted services for one test and compares the script with what happened in
 * TearDown. The registered hooks run before the services are installed and again at destruction,
 * so state left by one test does not reach the next.
 */
#include "support/fixture.h"

#include <vector>

namespace quandrel::testing {
namespace {

// A local static is built on first use, so a hook can be registered during static initialization
// of another source file.
std::vector<void (*)()>& resetHooks() {
    static std::vector<void (*)()> hooks;
    return hooks;
}

void runResetHooks() {
    for (auto hook : resetHooks())
        hook();
}

}  // namespace

void addResetHook(void (*hook)()) {
    resetHooks().push_back(hook);
}

PlatformTest::PlatformTest()
    : boxes_(std::make_shared<platform::ScriptedMessageBoxes>()),
      dialogs_(std::make_shared<platform::ScriptedFileDialog>()),
      settings_(std::make_shared<platform::MemorySettingsStore>()) {
    runResetHooks();
    scope_ = std::make_unique<platform::ScopedServices>(
        platform::Services{boxes_, dialogs_, nullptr, settings_, nullptr});
}

PlatformTest::~PlatformTest() {
    // Runs before the members are destroyed, so the hooks still find the scripted services
    // installed.
    runResetHooks();
}

void PlatformTest::TearDown() {
    EXPECT_EQ(boxes_->verify(), "") << "message boxes differ from what the test expected";
    EXPECT_EQ(dialogs_->verify(), "") << "file dialogs differ from what the test expected";
}

}  // namespace quandrel::testing
