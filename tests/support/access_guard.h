// Permission checks that hold for the test itself. Tests may run as root, who passes every
// permission check; while a guard lives, this thread gives up that privilege, so that a
// directory without write or read permission refuses it as it refuses any other user.
#pragma once

#include <linux/capability.h>

namespace quandrel::testing {

class PermissionsEnforced {
  public:
    PermissionsEnforced();
    ~PermissionsEnforced();
    PermissionsEnforced(const PermissionsEnforced&) = delete;
    PermissionsEnforced& operator=(const PermissionsEnforced&) = delete;

  private:
    __user_cap_data_struct saved_[2]{};
};

}  // namespace quandrel::testing
