// Environment variables set for the programs a test starts (this process's environment while
// the object lives), unset again after.
#pragma once

#include <cstdlib>
#include <map>
#include <string>

namespace quandrel::testing {

class ScopedEnvironment {
  public:
    explicit ScopedEnvironment(const std::map<std::string, std::string>& variables)
        : variables_(variables) {
        for (const auto& [name, value] : variables_)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    ScopedEnvironment(const std::string& name, const std::string& value)
        : ScopedEnvironment(std::map<std::string, std::string>{{name, value}}) {}
    ~ScopedEnvironment() {
        for (const auto& [name, value] : variables_)
            ::unsetenv(name.c_str());
    }

  private:
    std::map<std::string, std::string> variables_;
};

}  // namespace quandrel::testing
