#pragma once

#include "platform/SettingsStore.h"

namespace sv {

// Reads through to a base store, writes only to memory: a tool that takes
// the program's settings with overrides of its own (the headless monitor)
// never changes the settings the program keeps. A value written here hides
// the base's value of the same name; deleting it here shows the base's again.
class OverlaySettingsStore final : public SettingsStore {
 public:
  explicit OverlaySettingsStore(const SettingsStore& base) : base_(base) {}

  bool KeyExists(const std::string& key) const override;
  bool ValueExists(const std::string& key, const std::string& name) const override;
  std::optional<Value> Get(const std::string& key, const std::string& name) const override;
  void Set(const std::string& key, const std::string& name, Value value) override;
  bool DeleteValue(const std::string& key, const std::string& name) override;
  bool DeleteKey(const std::string& key) override;
  bool MoveKey(const std::string& from, const std::string& to) override;
  std::vector<std::string> ValueNames(const std::string& key) const override;
  std::vector<std::string> SubKeys(const std::string& key) const override;

 private:
  const SettingsStore& base_;
  MemorySettingsStore overlay_;
};

}  // namespace sv
