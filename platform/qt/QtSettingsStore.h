#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "platform/SettingsStore.h"

class QSettings;
class QString;

namespace sv {

// The settings store on QSettings: an INI file, by default the one of
// organisation "Orvant Soft", application "Sonvera2019" in the user's
// configuration folder ($XDG_CONFIG_HOME/Orvant Soft/Sonvera2019.ini). Key
// paths become groups ("Software/Orvant Soft/Sonvera2019"). Key and value
// names compare without case; they keep the spelling of their first write.
//
// Kinds in the file: integers as decimal text ("IpPort=80"), binary values
// (and so doubles and date-times) as QSettings byte arrays, strings as text;
// a string that would read as an integer, or that begins with a quote mark
// ('), gets a leading quote mark so it reads back as a string.
class QtSettingsStore final : public SettingsStore {
 public:
  QtSettingsStore();
  // A store on the INI file `iniFile` (tests, tools given a file).
  explicit QtSettingsStore(const std::string& iniFile);
  ~QtSettingsStore() override;

  bool KeyExists(const std::string& key) const override;
  bool ValueExists(const std::string& key, const std::string& name) const override;
  std::optional<Value> Get(const std::string& key, const std::string& name) const override;
  void Set(const std::string& key, const std::string& name, Value value) override;
  bool DeleteValue(const std::string& key, const std::string& name) override;
  bool DeleteKey(const std::string& key) override;
  bool MoveKey(const std::string& from, const std::string& to) override;
  std::vector<std::string> ValueNames(const std::string& key) const override;
  std::vector<std::string> SubKeys(const std::string& key) const override;
  bool Flush() override;

  // The file the values live in, and its folder.
  std::string FileName() const;
  std::filesystem::path Folder() const;

 private:
  std::unique_ptr<QSettings> settings_;
  mutable std::mutex mutex_;

  // The group path as stored for `key`, resolving each part without case;
  // parts not stored yet keep the given spelling. `complete` tells whether
  // every part was found.
  QString Resolve(const std::string& key, bool* complete) const;
  QString ResolveValue(const QString& group, const std::string& name) const;
  void CopyGroup(const QString& from, const QString& to);
};

// Where the installation's signing key lives: the folder of the program's
// settings file ($XDG_CONFIG_HOME/Orvant Soft), shared by the program and
// the tool. A tool given another settings file uses that file's Folder().
std::filesystem::path SigningKeyFolder();

}  // namespace sv
