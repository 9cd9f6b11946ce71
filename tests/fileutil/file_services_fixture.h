// The base of the file services' tests: the platform fixture with a scratch directory of real
// files, and short ways to name paths in it and to read what the services left behind.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "common/failure.h"
#include "common/variant.h"
#include "messages/alg.h"
#include "support/failure_of.h"
#include "support/files.h"
#include "support/fixture.h"
#include "support/scripted.h"

namespace quandrel::fileutil::testing {

class FileServicesTest : public quandrel::testing::PlatformTest {
  protected:
    // The full path of `name` in the scratch directory.
    std::string at(std::string_view name) const { return (dir / name).string(); }
    // The scratch directory with a final "/", as the services write directories.
    std::string dirWithSeparator() const { return dir.path().string() + "/"; }

    static std::string logText() { return messages::alg().log().text(); }

    // The one dialog shown so far.
    const platform::ScriptedFileDialog::Shown& onlyDialog() {
        EXPECT_EQ(dialogs().shown().size(), 1u);
        return dialogs().shown().back();
    }

    quandrel::testing::ScratchDir dir;
};

using quandrel::testing::failureOf;

}  // namespace quandrel::fileutil::testing
