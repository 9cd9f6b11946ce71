// The base of every test that touches the platform: scripted message boxes and file dialog,
// settings in memory, and a fresh messages window. A box or dialog the test did not expect
// fails it at the end.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/services.h"
#include "support/scripted.h"

namespace quandrel::testing {

class PlatformTest : public ::testing::Test {
  protected:
    PlatformTest();
    ~PlatformTest() override;
    void TearDown() override;

    platform::ScriptedMessageBoxes& boxes() { return *boxes_; }
    platform::ScriptedFileDialog& dialogs() { return *dialogs_; }
    platform::MemorySettingsStore& settings() { return *settings_; }

  private:
    std::shared_ptr<platform::ScriptedMessageBoxes> boxes_;
    std::shared_ptr<platform::ScriptedFileDialog> dialogs_;
    std::shared_ptr<platform::MemorySettingsStore> settings_;
    std::unique_ptr<platform::ScopedServices> scope_;
};

// Hooks that later subsystems register to reset their per-thread state between tests.
void addResetHook(void (*hook)());

}  // namespace quandrel::testing
