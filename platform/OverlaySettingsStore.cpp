/*
 * Layers a writable settings store over a base store that is only read. Lookups ask the overlay
 * first and fall back to the base, while writes, deletions and moves go to the overlay alone. Name
 * lists join both layers.
 */
#include "platform/OverlaySettingsStore.h"

#include <algorithm>
#include <cctype>

namespace sv {
namespace {

// The cast matters because tolower is undefined for negative char values.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Compares without regard to case and keeps the spelling already in the list: with Gain in the
// overlay, gain from the base is not added.
void MergeNames(std::vector<std::string>& into, const std::vector<std::string>& more) {
  for (const std::string& n : more) {
    const bool known = std::any_of(into.begin(), into.end(),
                                   [&](const std::string& m) { return Lower(m) == Lower(n); });
    if (!known) into.push_back(n);
  }
}

}  // namespace

bool OverlaySettingsStore::KeyExists(const std::string& key) const {
  return overlay_.KeyExists(key) || base_.KeyExists(key);
}

bool OverlaySettingsStore::ValueExists(const std::string& key, const std::string& name) const {
  return overlay_.ValueExists(key, name) || base_.ValueExists(key, name);
}

std::optional<SettingsStore::Value> OverlaySettingsStore::Get(const std::string& key,
                                                              const std::string& name) const {
  if (auto v = overlay_.Get(key, name)) return v;
  return base_.Get(key, name);
}

void OverlaySettingsStore::Set(const std::string& key, const std::string& name, Value value) {
  overlay_.Set(key, name, std::move(value));
}

// Removes the overlay's value alone, so a base value of the same name shows through again and
// ValueExists stays true.
bool OverlaySettingsStore::DeleteValue(const std::string& key, const std::string& name) {
  return overlay_.DeleteValue(key, name);
}

bool OverlaySettingsStore::DeleteKey(const std::string& key) { return overlay_.DeleteKey(key); }

// Base entries under the old key stay where they are and remain readable there.
bool OverlaySettingsStore::MoveKey(const std::string& from, const std::string& to) {
  return overlay_.MoveKey(from, to);
}

std::vector<std::string> OverlaySettingsStore::ValueNames(const std::string& key) const {
  std::vector<std::string> names = overlay_.ValueNames(key);
  MergeNames(names, base_.ValueNames(key));
  return names;
}

std::vector<std::string> OverlaySettingsStore::SubKeys(const std::string& key) const {
  std::vector<std::string> keys = overlay_.SubKeys(key);
  MergeNames(keys, base_.SubKeys(key));
  return keys;
}

}  // namespace sv
