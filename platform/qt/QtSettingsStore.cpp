#include "platform/qt/QtSettingsStore.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <charconv>

namespace sv {
namespace {

constexpr QChar kQuote = u'\'';

// Both slashes separate and empty parts are dropped: "\A//B/" gives A and B. An empty key gives no
// parts, which means the top level.
QStringList SplitKey(const std::string& key) {
  QString k = QString::fromStdString(key);
  k.replace(u'\\', u'/');
  return k.split(u'/', Qt::SkipEmptyParts);
}

// Accepts text only if all of it is a decimal 32-bit integer. "12" gives 12, while "12a", "+5", "
// 5" and the overflowing "2147483648" give nothing. Get and Set must share this test, or strings
// would not read back as strings.
std::optional<std::int32_t> AsInteger(const QString& text) {
  const std::string s = text.toStdString();
  std::int32_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// Runs `f` with `settings` inside `group` ("" = top).
template <typename F>
auto InGroup(QSettings& settings, const QString& group, F f) {
  if (!group.isEmpty()) settings.beginGroup(group);
  // Runs before endGroup because f reads names relative to the open group.
  auto result = f();
  if (!group.isEmpty()) settings.endGroup();
  return result;
}

}  // namespace

QtSettingsStore::QtSettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            QStringLiteral("Orvant Soft"),
                                            QStringLiteral("Sonvera2019"))) {}

QtSettingsStore::QtSettingsStore(const std::string& iniFile)
    : settings_(
          std::make_unique<QSettings>(QString::fromStdString(iniFile), QSettings::IniFormat)) {}

QtSettingsStore::~QtSettingsStore() {
  settings_->sync();
}

std::string QtSettingsStore::FileName() const {
  return settings_->fileName().toStdString();
}

std::filesystem::path QtSettingsStore::Folder() const {
  return std::filesystem::path(FileName()).parent_path();
}

std::filesystem::path SigningKeyFolder() {
  return QtSettingsStore().Folder();
}

// Walks down one part at a time, looking for a child group that matches without case. After the
// first miss nothing deeper can exist, so the remaining parts are appended unchecked. With
// "Software/App" stored, "software\app\New" gives "Software/App/New" and complete is false.
QString QtSettingsStore::Resolve(const std::string& key, bool* complete) const {
  QString group;
  // Starts true so that an empty key, which runs no loop, counts as the existing top level.
  bool found = true;
  for (const QString& part : SplitKey(key)) {
    QString actual = part;
    if (found) {
      const QStringList children =
          InGroup(*settings_, group, [&] { return settings_->childGroups(); });
      found = false;
      for (const QString& c : children) {
        if (c.compare(part, Qt::CaseInsensitive) == 0) {
          actual = c;
          found = true;
          break;
        }
      }
    }
    group = group.isEmpty() ? actual : group + u'/' + actual;
  }
  if (complete) *complete = found;
  return group;
}

// Returns the stored spelling of a value name directly inside the group, or an empty string when
// there is none.
QString QtSettingsStore::ResolveValue(const QString& group, const std::string& name) const {
  const QString wanted = QString::fromStdString(name);
  const QStringList keys = InGroup(*settings_, group, [&] { return settings_->childKeys(); });
  for (const QString& k : keys) {
    if (k.compare(wanted, Qt::CaseInsensitive) == 0) return k;
  }
  return QString();
}

bool QtSettingsStore::KeyExists(const std::string& key) const {
  std::lock_guard lock(mutex_);
  bool complete = false;
  const QString group = Resolve(key, &complete);
  // The top level resolves as complete but is not reported as a key.
  return complete && !group.isEmpty();
}

bool QtSettingsStore::ValueExists(const std::string& key, const std::string& name) const {
  return Get(key, name).has_value();
}

std::optional<SettingsStore::Value> QtSettingsStore::Get(const std::string& key,
                                                         const std::string& name) const {
  std::lock_guard lock(mutex_);
  bool complete = false;
  const QString group = Resolve(key, &complete);
  if (!complete) return std::nullopt;
  const QString actual = ResolveValue(group, name);
  if (actual.isEmpty()) return std::nullopt;
  const QVariant v = settings_->value(group.isEmpty() ? actual : group + u'/' + actual);
  // QSettings marks byte arrays in the INI file and returns them with this type, which tells
  // binary values from text.
  if (v.typeId() == QMetaType::QByteArray) {
    const QByteArray b = v.toByteArray();
    return Value{std::vector<std::uint8_t>(b.begin(), b.end())};
  }
  // Text as the file has it; a hand-written value with commas reads as a list.
  const QString text = v.typeId() == QMetaType::QStringList
                           ? v.toStringList().join(QStringLiteral(", "))
                           : v.toString();
  // The integer test comes first; a protected "'80" fails it because of the quote mark, and the
  // next line returns the string 80.
  if (auto i = AsInteger(text)) return Value{*i};
  if (text.startsWith(kQuote)) return Value{text.mid(1).toStdString()};
  return Value{text.toStdString()};
}

void QtSettingsStore::Set(const std::string& key, const std::string& name, Value value) {
  std::lock_guard lock(mutex_);
  const QString group = Resolve(key, nullptr);
  QString actual = ResolveValue(group, name);
  // Writing "ipport" over a stored "IpPort" reuses the old spelling; otherwise the file could hold
  // two entries that differ only in case.
  if (actual.isEmpty()) actual = QString::fromStdString(name);
  const QString path = group.isEmpty() ? actual : group + u'/' + actual;
  if (const auto* i = std::get_if<std::int32_t>(&value)) {
    settings_->setValue(path, QString::number(*i));
  } else if (const auto* s = std::get_if<std::string>(&value)) {
    QString text = QString::fromStdString(*s);
    // Get strips exactly one mark, so the string "80" is stored as "'80" and "'a" as "''a", and
    // both read back unchanged.
    if (AsInteger(text) || text.startsWith(kQuote)) text.prepend(kQuote);
    settings_->setValue(path, text);
  } else {
    const auto& b = std::get<std::vector<std::uint8_t>>(value);
    settings_->setValue(path, QByteArray(reinterpret_cast<const char*>(b.data()),
                                         static_cast<qsizetype>(b.size())));
  }
}

bool QtSettingsStore::DeleteValue(const std::string& key, const std::string& name) {
  std::lock_guard lock(mutex_);
  bool complete = false;
  const QString group = Resolve(key, &complete);
  if (!complete) return false;
  const QString actual = ResolveValue(group, name);
  if (actual.isEmpty()) return false;
  settings_->remove(group.isEmpty() ? actual : group + u'/' + actual);
  return true;
}

bool QtSettingsStore::DeleteKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  bool complete = false;
  const QString group = Resolve(key, &complete);
  // QSettings takes remove with an empty name as "everything in the current group", which here
  // would clear the whole store.
  if (!complete || group.isEmpty()) return false;
  settings_->remove(group);
  return true;
}

// Copies all values below one group to another and leaves the source in place. The values are
// collected first because the writes use full paths and must run after endGroup. They travel as
// QVariant, so byte arrays stay binary.
void QtSettingsStore::CopyGroup(const QString& from, const QString& to) {
  settings_->beginGroup(from);
  const QStringList keys = settings_->allKeys();  // with the sub-groups' keys
  std::vector<std::pair<QString, QVariant>> values;
  for (const QString& k : keys) values.emplace_back(k, settings_->value(k));
  settings_->endGroup();
  for (const auto& [k, v] : values) settings_->setValue(to + u'/' + k, v);
}

bool QtSettingsStore::MoveKey(const std::string& from, const std::string& to) {
  std::lock_guard lock(mutex_);
  bool srcFound = false;
  bool dstFound = false;
  const QString src = Resolve(from, &srcFound);
  const QString dst = Resolve(to, &dstFound);
  // The source must exist and the destination must not, so a move never merges into or overwrites
  // a stored key. The top level can be neither.
  if (!srcFound || src.isEmpty() || dstFound || dst.isEmpty()) return false;
  const QString srcLower = src.toLower();
  const QString dstLower = dst.toLower();
  // Moving "A" to "A/B" would lose the copy when "A" is removed. The slash in the test still lets
  // "A" move to its sibling "AB".
  if (srcLower == dstLower || dstLower.startsWith(srcLower + u'/')) return false;
  CopyGroup(src, dst);
  settings_->remove(src);
  return true;
}

std::vector<std::string> QtSettingsStore::ValueNames(const std::string& key) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  bool complete = false;
  const QString group = Resolve(key, &complete);
  if (!complete) return out;
  // Lists only values directly in the group, not those of its sub-groups.
  for (const QString& k : InGroup(*settings_, group, [&] { return settings_->childKeys(); }))
    out.push_back(k.toStdString());
  return out;
}

std::vector<std::string> QtSettingsStore::SubKeys(const std::string& key) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  bool complete = false;
  const QString group = Resolve(key, &complete);
  if (!complete) return out;
  for (const QString& g : InGroup(*settings_, group, [&] { return settings_->childGroups(); }))
    out.push_back(g.toStdString());
  return out;
}

bool QtSettingsStore::Flush() {
  std::lock_guard lock(mutex_);
  settings_->sync();
  // sync returns nothing, so a failed write shows only in the status.
  return settings_->status() == QSettings::NoError;
}

}  // namespace sv
