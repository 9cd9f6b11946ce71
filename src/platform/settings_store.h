// The per-user settings store: text values addressed by application, section and key.
#pragma once

#include <filesystem>
#include <string>

#include "common/export.h"

namespace quandrel::platform {

class QUANDREL_EXPORT SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    // The stored value, or `defaultValue` when the key is missing.
    virtual std::string get(const std::string& application, const std::string& section,
                            const std::string& key, const std::string& defaultValue) = 0;
    // Stores the value; throws Failure when it cannot be saved.
    virtual void save(const std::string& application, const std::string& section,
                      const std::string& key, const std::string& value) = 0;
};

// One INI file per application, `<directory>/<application>.ini`, written atomically
// (a temporary file renamed over the old one). The default directory is
// $XDG_CONFIG_HOME, or ~/.config when that is not set.
class QUANDREL_EXPORT IniSettingsStore : public SettingsStore {
  public:
    IniSettingsStore();
    explicit IniSettingsStore(std::filesystem::path directory);

    std::string get(const std::string& application, const std::string& section,
                    const std::string& key, const std::string& defaultValue) override;
    void save(const std::string& application, const std::string& section, const std::string& key,
              const std::string& value) override;

    std::filesystem::path fileOf(const std::string& application) const;

  private:
    std::filesystem::path directory_;
};

}  // namespace quandrel::platform
