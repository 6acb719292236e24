#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/TDateTime.h"

namespace sv {

// The program's settings: a tree of keys ("Software\Orvant Soft\Sonvera2019
// \Presets") holding named values. Key paths and value names compare without
// regard to case, as the registry does. Stored kinds are integers, strings
// and binary blocks; Booleans are integers 0/1, doubles and date-times are
// 8-byte binary blocks (little-endian IEEE double).
class SettingsStore {
 public:
  enum class Kind { Integer, String, Binary };
  using Value = std::variant<std::int32_t, std::string, std::vector<std::uint8_t>>;

  virtual ~SettingsStore() = default;

  virtual bool KeyExists(const std::string& key) const = 0;
  virtual bool ValueExists(const std::string& key, const std::string& name) const = 0;
  virtual std::optional<Value> Get(const std::string& key, const std::string& name) const = 0;
  // Creates the key (and its parents) when needed.
  virtual void Set(const std::string& key, const std::string& name, Value value) = 0;
  virtual bool DeleteValue(const std::string& key, const std::string& name) = 0;
  // Deletes the key with all values and sub-keys.
  virtual bool DeleteKey(const std::string& key) = 0;
  // Moves a key with its values and sub-keys to a new path; false when the
  // source is missing or the target exists.
  virtual bool MoveKey(const std::string& from, const std::string& to) = 0;
  virtual std::vector<std::string> ValueNames(const std::string& key) const = 0;
  virtual std::vector<std::string> SubKeys(const std::string& key) const = 0;
  // Writes pending changes to their storage; true when nothing failed.
  virtual bool Flush() { return true; }

  // Typed access. Readers return the fallback when the value is missing or
  // of another kind.
  void WriteInteger(const std::string& key, const std::string& name, std::int32_t v);
  void WriteBool(const std::string& key, const std::string& name, bool v);
  void WriteString(const std::string& key, const std::string& name, const std::string& v);
  void WriteFloat(const std::string& key, const std::string& name, double v);
  void WriteDateTime(const std::string& key, const std::string& name, TDateTime v);
  void WriteBinary(const std::string& key, const std::string& name,
                   const std::vector<std::uint8_t>& v);

  std::int32_t ReadInteger(const std::string& key, const std::string& name,
                           std::int32_t fallback) const;
  bool ReadBool(const std::string& key, const std::string& name, bool fallback) const;
  std::string ReadString(const std::string& key, const std::string& name,
                         const std::string& fallback) const;
  double ReadFloat(const std::string& key, const std::string& name, double fallback) const;
  TDateTime ReadDateTime(const std::string& key, const std::string& name,
                         TDateTime fallback) const;
  std::optional<std::vector<std::uint8_t>> ReadBinary(const std::string& key,
                                                      const std::string& name) const;
};

// Settings held in memory only; for tests and for tools that must not touch
// the operator's stored settings.
class MemorySettingsStore final : public SettingsStore {
 public:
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
  struct Named {
    std::string name;  // as first written
    Value value;
  };
  struct Key {
    std::string path;  // as first created
    std::map<std::string, Named> values;  // by lower-case name
  };
  // By normalised (lower-case, single backslashes, no outer ones) path.
  std::map<std::string, Key> keys_;
  mutable std::mutex mutex_;

  Key& Ensure(const std::string& path);
};

// Normalises a key path: separators '\' or '/', no leading or trailing
// separator, no empty parts, lower case.
std::string NormaliseSettingsKey(const std::string& key);

}  // namespace sv
