/*
 * Builds typed reads and writes on top of Get and Set, and implements the store that keeps its
 * keys in memory. That store is no linked tree but one flat map, where a key's descendants are the
 * entries whose path starts with its own path and a backslash. Entries are found by a lower-case
 * path, while the spelling first given is kept beside it for listing. Its public methods work
 * under one mutex that is not recursive, so none may call another while holding it.
 */
#include "platform/SettingsStore.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace sv {
namespace {

// The cast to unsigned char is needed because tolower is undefined for the negative values a
// signed char can hold. Works byte by byte, so the length stays the same; MoveKey and SubKeys
// depend on that when they cut a stored path by the length of a normalised one.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A part is joined on only when it is not empty, so doubled and outer separators vanish: "/A//B\"
// gives "A\B". Case is kept, since the result also serves as the spelling to show.
std::string CleanPath(const std::string& key) {
  std::string out;
  std::string part;
  auto flush = [&] {
    if (part.empty()) return;
    if (!out.empty()) out.push_back('\\');
    out += part;
    part.clear();
  };
  for (char c : key) {
    if (c == '\\' || c == '/') {
      flush();
    } else {
      part.push_back(c);
    }
  }
  // The last part may have no separator after it to push it out.
  flush();
  return out;
}

std::vector<std::uint8_t> DoubleBytes(double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  std::vector<std::uint8_t> b(8);
  for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  return b;
}

std::optional<double> BytesDouble(const std::vector<std::uint8_t>& b) {
  // A block of another length is no double, and ReadFloat then answers with its fallback.
  if (b.size() != 8) return std::nullopt;
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(b[i]) << (8 * i);
  double v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The backslash test keeps apart siblings that begin alike: "a\bc" is below "a" but not below
// "a\b". A path is not below itself, so callers that mean the whole subtree test for equality as
// well.
bool IsBelow(const std::string& path, const std::string& prefix) {
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
         path[prefix.size()] == '\\';
}

}  // namespace

std::string NormaliseSettingsKey(const std::string& key) { return Lower(CleanPath(key)); }

void SettingsStore::WriteInteger(const std::string& key, const std::string& name,
                                 std::int32_t v) {
  Set(key, name, Value{v});
}
void SettingsStore::WriteBool(const std::string& key, const std::string& name, bool v) {
  Set(key, name, Value{static_cast<std::int32_t>(v ? 1 : 0)});
}
void SettingsStore::WriteString(const std::string& key, const std::string& name,
                                const std::string& v) {
  Set(key, name, Value{v});
}
void SettingsStore::WriteFloat(const std::string& key, const std::string& name, double v) {
  Set(key, name, Value{DoubleBytes(v)});
}
void SettingsStore::WriteDateTime(const std::string& key, const std::string& name,
                                  TDateTime v) {
  Set(key, name, Value{DoubleBytes(v)});
}
void SettingsStore::WriteBinary(const std::string& key, const std::string& name,
                                const std::vector<std::uint8_t>& v) {
  Set(key, name, Value{v});
}

std::int32_t SettingsStore::ReadInteger(const std::string& key, const std::string& name,
                                        std::int32_t fallback) const {
  const auto v = Get(key, name);
  // The kind is tested first because std::get throws on a mismatch. Nothing is converted: a stored
  // string "5" yields the fallback.
  if (v && std::holds_alternative<std::int32_t>(*v)) return std::get<std::int32_t>(*v);
  return fallback;
}
bool SettingsStore::ReadBool(const std::string& key, const std::string& name,
                             bool fallback) const {
  const auto v = Get(key, name);
  // Any integer other than 0 reads as true, not just the 1 that WriteBool stores.
  if (v && std::holds_alternative<std::int32_t>(*v)) return std::get<std::int32_t>(*v) != 0;
  return fallback;
}
std::string SettingsStore::ReadString(const std::string& key, const std::string& name,
                                      const std::string& fallback) const {
  const auto v = Get(key, name);
  if (v && std::holds_alternative<std::string>(*v)) return std::get<std::string>(*v);
  return fallback;
}
double SettingsStore::ReadFloat(const std::string& key, const std::string& name,
                                double fallback) const {
  const auto v = Get(key, name);
  if (v && std::holds_alternative<std::vector<std::uint8_t>>(*v)) {
    if (auto d = BytesDouble(std::get<std::vector<std::uint8_t>>(*v))) return *d;
  }
  return fallback;
}
TDateTime SettingsStore::ReadDateTime(const std::string& key, const std::string& name,
                                      TDateTime fallback) const {
  return ReadFloat(key, name, fallback);
}
std::optional<std::vector<std::uint8_t>> SettingsStore::ReadBinary(
    const std::string& key, const std::string& name) const {
  const auto v = Get(key, name);
  if (v && std::holds_alternative<std::vector<std::uint8_t>>(*v)) {
    return std::get<std::vector<std::uint8_t>>(*v);
  }
  return std::nullopt;
}

// The caller must hold mutex_. Creates each prefix from the left, so "A\B\C" makes "a", "a\b" and
// "a\b\c"; a key already there keeps its spelling and values. The reference survives later
// insertions, as map nodes do not move, but not the removal of its key.
MemorySettingsStore::Key& MemorySettingsStore::Ensure(const std::string& path) {
  const std::string clean = CleanPath(path);
  // Parents exist whenever a child does, as in the registry.
  std::string prefix;
  std::size_t start = 0;
  while (start <= clean.size() && !clean.empty()) {
    const std::size_t sep = clean.find('\\', start);
    // On the last part sep is npos, and substr then takes the whole path.
    const std::string sub = clean.substr(0, sep);
    auto& k = keys_[Lower(sub)];
    if (k.path.empty()) k.path = sub;
    if (sep == std::string::npos) break;
    start = sep + 1;
  }
  auto& k = keys_[Lower(clean)];
  if (k.path.empty()) k.path = clean;
  return k;
}

bool MemorySettingsStore::KeyExists(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return keys_.count(NormaliseSettingsKey(key)) != 0;
}

bool MemorySettingsStore::ValueExists(const std::string& key, const std::string& name) const {
  // Takes no lock here, because Get locks the same mutex.
  return Get(key, name).has_value();
}

std::optional<SettingsStore::Value> MemorySettingsStore::Get(const std::string& key,
                                                             const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto k = keys_.find(NormaliseSettingsKey(key));
  if (k == keys_.end()) return std::nullopt;
  const auto v = k->second.values.find(Lower(name));
  if (v == k->second.values.end()) return std::nullopt;
  return v->second.value;
}

void MemorySettingsStore::Set(const std::string& key, const std::string& name, Value value) {
  std::lock_guard lock(mutex_);
  Key& k = Ensure(key);
  auto& slot = k.values[Lower(name)];
  // Writing "Volume" and later "VOLUME" replaces the value but keeps the name "Volume".
  if (slot.name.empty()) slot.name = name;
  slot.value = std::move(value);
}

bool MemorySettingsStore::DeleteValue(const std::string& key, const std::string& name) {
  std::lock_guard lock(mutex_);
  const auto k = keys_.find(NormaliseSettingsKey(key));
  if (k == keys_.end()) return false;
  return k->second.values.erase(Lower(name)) != 0;
}

bool MemorySettingsStore::DeleteKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  const std::string norm = NormaliseSettingsKey(key);
  if (keys_.count(norm) == 0) return false;
  // Scans the whole map because a key and its descendants need not be neighbours: "a-x" sorts
  // between "a" and "a\b".
  for (auto it = keys_.begin(); it != keys_.end();) {
    if (it->first == norm || IsBelow(it->first, norm)) {
      it = keys_.erase(it);
    } else {
      ++it;
    }
  }
  return true;
}

bool MemorySettingsStore::MoveKey(const std::string& from, const std::string& to) {
  std::lock_guard lock(mutex_);
  const std::string src = NormaliseSettingsKey(from);
  const std::string dst = NormaliseSettingsKey(to);
  // Moving "a" to "a\b" is refused, as the target lies inside the source. Moving "a\b" up to "a"
  // fails too, because a parent exists whenever its child does.
  if (keys_.count(src) == 0 || keys_.count(dst) != 0 || src == dst || IsBelow(dst, src)) {
    return false;
  }
  const std::string dstPath = CleanPath(to);
  std::vector<std::pair<std::string, Key>> moved;
  for (auto it = keys_.begin(); it != keys_.end();) {
    if (it->first == src || IsBelow(it->first, src)) {
      Key k = std::move(it->second);
      // The stored path is as long as its map key, so cutting both at src.size() leaves the same
      // tail: moving "A" to "X\Y" turns "A\B" into "X\Y\B", filed under "x\y\b".
      k.path = dstPath + k.path.substr(src.size());
      moved.emplace_back(dst + it->first.substr(src.size()), std::move(k));
      it = keys_.erase(it);
    } else {
      ++it;
    }
  }
  // Creates the target's missing parents. It also makes an empty target key, which the loop below
  // replaces with the moved one, so this call must come first.
  Ensure(dstPath);
  for (auto& [norm, k] : moved) keys_[norm] = std::move(k);
  return true;
}

std::vector<std::string> MemorySettingsStore::ValueNames(const std::string& key) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  const auto k = keys_.find(NormaliseSettingsKey(key));
  if (k == keys_.end()) return out;
  // Names come out in the order of their lower-case forms, each in its first spelling.
  for (const auto& [lower, named] : k->second.values) out.push_back(named.name);
  return out;
}

std::vector<std::string> MemorySettingsStore::SubKeys(const std::string& key) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  const std::string norm = NormaliseSettingsKey(key);
  for (const auto& [path, k] : keys_) {
    if (!IsBelow(path, norm)) continue;
    // Below "A", the path "A\B" leaves "B" and is listed; "A\B\C" leaves "B\C" and is skipped,
    // since B has an entry of its own.
    const std::string rest = k.path.substr(norm.size() + 1);
    if (rest.find('\\') == std::string::npos) out.push_back(rest);
  }
  return out;
}

}  // namespace sv
