#include "data/PresetFile.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <system_error>

#include "data/FileAccess.h"
#include "data/PresetCipher.h"
#include "platform/Cp1252.h"

namespace sv {
namespace {

// The casts to unsigned char are needed because std::tolower is undefined for negative values,
// which a plain char yields for bytes above 0x7F. Bytes are compared one by one, so the two texts
// must have the same length in bytes.
bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Drops blanks and tabs but not CR, so ParseIni has to remove the CR of a line end before it
// trims. The result is a view into the argument and lives no longer than the text behind it.
std::string_view Trim(std::string_view s) {
  const char* ws = " \t";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// Expects a valid code point and checks nothing; Utf16ToUtf8 has already refused lone surrogates.
// Example: 0x20AC takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Takes the bytes after the byte-order mark. An odd number of bytes or a surrogate without its
// partner gives nullopt instead of a replacement character, and the caller reports the text as
// unusable.
std::optional<std::string> Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(bytes.size());
  auto unit = [&](std::size_t i) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<std::uint32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    std::uint32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 3 >= bytes.size()) return std::nullopt;
      const std::uint32_t lo = unit(i + 2);
      if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
      // Each half of the pair carries ten bits above 0x10000. Example: D83D DE00 gives 0x10000 +
      // (0x3D << 10) + 0x200 = 0x1F600. The extra step of 2 then skips the low half, which would
      // otherwise be refused as a lone surrogate.
      u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    }
    AppendUtf8(out, u);
  }
  return out;
}

// Texts are single-line ini values: line breaks and other control characters
// would end the value or start a new key.
std::string IniValue(std::string_view text) {
  std::string v;
  v.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    v += (u < 0x20 && c != '\t') || u == 0x7F ? ' ' : c;
  }
  // Readers drop blanks around a value and one pair of enclosing quotes;
  // quoting keeps such values whole.
  const bool edgeBlank =
      !v.empty() && (v.front() == ' ' || v.front() == '\t' || v.back() == ' ' || v.back() == '\t');
  // A text that already has quotes at both ends gets a second pair, because ParseIni strips
  // exactly one. So "x" with its quotes is written with two quotes on each side and comes back
  // with one.
  const bool quoted = v.size() >= 2 && v.front() == '"' && v.back() == '"';
  if (edgeBlank || quoted) v = '"' + v + '"';
  return v;
}

// A parsed ini text: sections and keys compare without regard to case; the
// first occurrence of a section or key wins.
class IniText {
 public:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };

  std::vector<Section> sections;

  // The search ends at the first section of that name even when the key is not in it. Keys of a
  // repeated section are therefore never found, and the field takes its default. The returned
  // pointer is valid as long as the IniText is not changed.
  const std::string* Find(std::string_view section, std::string_view key) const {
    for (const auto& s : sections) {
      if (!IEquals(s.name, section)) continue;
      for (const auto& e : s.entries) {
        if (IEquals(e.key, key)) return &e.value;
      }
      return nullptr;
    }
    return nullptr;
  }
};

std::optional<PresetError> ParseIni(std::string_view text, IniText& ini) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t' && c != '\r' && c != '\n') || u == 0x7F) {
      return PresetError{PresetProblem::NotText, fmt::format("0x{:02X}", u)};
    }
  }
  IniText::Section* current = nullptr;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      std::string_view name = line.substr(1);
      const auto close = name.find(']');
      if (close != std::string_view::npos) name = name.substr(0, close);
      ini.sections.push_back({std::string(Trim(name)), {}});
      // Adding a section can move the vector's elements, so the pointer is taken anew after each
      // push_back. Keys go into the section's own vector and leave it valid.
      current = &ini.sections.back();
      continue;
    }
    const auto eq = line.find('=');
    // Lines that are neither section nor key are skipped, as ini readers do.
    if (eq == std::string_view::npos || current == nullptr) continue;
    // Blanks are trimmed before the quotes are looked for and not again afterwards, so blanks
    // inside the quotes survive. This is the counterpart of the quoting in IniValue.
    std::string_view value = Trim(line.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    current->entries.push_back({std::string(Trim(line.substr(0, eq))), std::string(value)});
  }
  if (ini.sections.empty()) return PresetError{PresetProblem::NoSection, {}};
  return std::nullopt;
}

// Fetches typed values from a parsed text. A missing key yields the fallback silently, and so does
// an empty numeric one; a malformed number also yields the fallback but is remembered through
// Fail. The caller can thus read a whole preset in a row and check error() once at the end. Holds
// a reference, so the IniText must outlive the reader.
class FieldReader {
 public:
  explicit FieldReader(const IniText& ini) : ini_(ini) {}

  int Int(std::string_view section, std::string_view key, int fallback) {
    const std::string* v = ini_.Find(section, key);
    if (!v || Trim(*v).empty()) return fallback;
    std::string_view t = Trim(*v);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    int out = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    // The whole text must be used up: "12.5" stops at the point and fails, as does a number too
    // large for int. from_chars does not accept a leading plus sign, hence its removal above.
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
      Fail(section, key, *v);
      return fallback;
    }
    return out;
  }

  // Accepts the words true and false in either case and otherwise falls back on Int, where 0 is
  // false and other numbers are true. A word such as "yes" is recorded as a bad value there.
  bool Bool(std::string_view section, std::string_view key, bool fallback) {
    const std::string* v = ini_.Find(section, key);
    if (v && IEquals(Trim(*v), "true")) return true;
    if (v && IEquals(Trim(*v), "false")) return false;
    return Int(section, key, fallback ? 1 : 0) != 0;
  }

  double Float(std::string_view section, std::string_view key, double fallback) {
    const std::string* v = ini_.Find(section, key);
    if (!v || Trim(*v).empty()) return fallback;
    const auto d = ParsePresetNumber(*v);
    if (!d) {
      Fail(section, key, *v);
      return fallback;
    }
    return *d;
  }

  std::string Text(std::string_view section, std::string_view key, const char* fallback) {
    const std::string* v = ini_.Find(section, key);
    return v ? *v : std::string(fallback);
  }

  const std::optional<PresetError>& error() const { return error_; }

 private:
  void Fail(std::string_view section, std::string_view key, std::string_view value) {
    // Keeps the first bad value, so the message names the one nearest the start of the reading
    // order, not the last.
    if (!error_) {
      error_ = PresetError{PresetProblem::BadValue, fmt::format("[{}] {}={}", section, key, value)};
    }
  }

  const IniText& ini_;
  std::optional<PresetError> error_;
};

std::optional<std::string> ReadPresetBytes(const std::filesystem::path& file,
                                           std::optional<PresetError>& error) {
  FileBytes read = ReadWholeFile(file, kMaxPresetFileSize);
  if (!read) {
    error = PresetError{read.kind() == FileErrorKind::TooLarge ? PresetProblem::TooLarge
                                                               : PresetProblem::Unreadable,
                        read.error()};
    return std::nullopt;
  }
  return std::string(read.bytes.begin(), read.bytes.end());
}

}  // namespace

// The comparison includes the dot, so "A.SVL" is sealed. A file named just ".sup" has no extension
// by the rules of std::filesystem and counts as Other.
PresetFileKind PresetFileKindOf(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  if (IEquals(ext, ".sup")) return PresetFileKind::User;
  if (IEquals(ext, ".svl")) return PresetFileKind::Sealed;
  return PresetFileKind::Other;
}

std::string DescribePresetError(const PresetError& error, int language) {
  const bool de = language == 1;
  std::string what;
  switch (error.problem) {
    case PresetProblem::Unreadable:
      what = de ? "Die Datei kann nicht gelesen werden" : "The file cannot be read";
      break;
    case PresetProblem::TooLarge:
      what = de ? "Die Datei ist zu groß für eine Vorgabedatei"
                : "The file is too large for a preset file";
      break;
    case PresetProblem::SealedSize:
      what = de ? "Die verschlüsselte Datei ist abgeschnitten oder beschädigt"
                : "The enciphered file is truncated or damaged";
      break;
    case PresetProblem::SealedKey:
      what = de ? "Die verschlüsselte Datei passt nicht zum Schlüssel oder ist beschädigt"
                : "The enciphered file does not match the pass phrase or is damaged";
      break;
    case PresetProblem::NotText:
      what = de ? "Die Datei enthält keinen Vorgabetext" : "The file holds no preset text";
      break;
    case PresetProblem::NoSection:
      what = de ? "Die Datei ist leer oder unvollständig" : "The file is empty or incomplete";
      break;
    case PresetProblem::BadValue:
      what = de ? "Ein Zahlenwert ist keine Zahl" : "A numeric value is not a number";
      break;
    case PresetProblem::WriteFailed:
      what = de ? "Die Datei kann nicht geschrieben werden" : "The file cannot be written";
      break;
  }
  // The detail is appended untranslated, whatever the language, because it holds a key and value,
  // a size or the system's own reason.
  if (!error.detail.empty()) what += " (" + error.detail + ")";
  return what;
}

char SystemDecimalSeparator() {
  // Reads the C locale, which stays at "C" with a point until the program calls setlocale. A
  // separator of more than one byte also ends up as a point.
  const std::lconv* lc = std::localeconv();
  if (lc && lc->decimal_point && lc->decimal_point[0] == ',' && lc->decimal_point[1] == '\0')
    return ',';
  return '.';
}

std::string FormatPresetNumber(double value, char decimalSeparator) {
  std::string s = fmt::format("{}", value);
  if (decimalSeparator != '.') {
    for (char& c : s) {
      if (c == '.') c = decimalSeparator;
    }
  }
  return s;
}

// Both separators are turned into a point because from_chars knows no other and ignores the
// locale. With more than one separator the meaning is unclear, so "1.234,5" is refused rather than
// guessed; "95,5" gives 95.5. The isfinite test is needed because from_chars also reads "inf" and
// "nan".
std::optional<double> ParsePresetNumber(std::string_view text) {
  std::string t(Trim(text));
  if (t.empty()) return std::nullopt;
  std::size_t separators = 0;
  for (char& c : t) {
    if (c == ',' || c == '.') {
      c = '.';
      ++separators;
    }
  }
  if (separators > 1) return std::nullopt;
  std::string_view v = t;
  if (v.front() == '+') v.remove_prefix(1);
  double out = 0.0;
  const auto r = std::from_chars(v.data(), v.data() + v.size(), out);
  if (r.ec != std::errc() || r.ptr != v.data() + v.size() || !std::isfinite(out)) {
    return std::nullopt;
  }
  return out;
}

// A UTF-8 mark is removed but not trusted: the rest is still checked and, if it is not valid
// UTF-8, taken as Windows-1252. The UTF-16 branches return directly and fail on broken pairs or an
// odd length.
std::optional<std::string> DecodePresetText(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF"))
    bytes.remove_prefix(3);
  else if (bytes.starts_with("\xFF\xFE"))
    return Utf16ToUtf8(bytes.substr(2), false);
  else if (bytes.starts_with("\xFE\xFF"))
    return Utf16ToUtf8(bytes.substr(2), true);
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Cp1252ToUtf8(bytes);
}

// Section and key names must match those in PresetFromIniText letter for letter apart from case,
// since a name found on one side only would silently load as its default. The three texts pass
// through IniValue; the other values are numbers and need no quoting.
std::string PresetToIniText(const TSvPreset& p, char sep) {
  std::string out;
  auto section = [&](const char* name) {
    if (!out.empty()) out += "\r\n";
    out += fmt::format("[{}]\r\n", name);
  };
  auto key = [&](const char* k, const std::string& v) { out += fmt::format("{}={}\r\n", k, v); };
  auto num = [&](const char* k, double v) { key(k, FormatPresetNumber(v, sep)); };
  auto integer = [&](const char* k, int v) { key(k, std::to_string(v)); };
  auto flag = [&](const char* k, bool v) { key(k, v ? "1" : "0"); };

  struct Quantity {
    const char* name;
    int id, pa;
    double ge, ro;
    int st;
  };
  const Quantity qs[] = {{"Messung 1", p.idM1, p.paM1, p.geM1, p.roM1, p.stM1},
                         {"Messung 2", p.idM2, p.paM2, p.geM2, p.roM2, p.stM2},
                         {"Messung 3", p.idM3, p.paM3, p.geM3, p.roM3, p.stM3}};
  for (const auto& q : qs) {
    section(q.name);
    integer("Mode", q.id);
    integer("Parameter", q.pa);
    num("Gelb", q.ge);
    num("Rot", q.ro);
    integer("Status", q.st);
  }
  section("Info");
  key("Vorschrift", IniValue(p.vor));
  key("InfoD", IniValue(p.InfoD));
  key("InfoE", IniValue(p.InfoE));
  section("Kalibrierung");
  flag("Nach", p.kalNach);
  flag("Ab", p.kalAb);
  section("Ende");
  flag("EndDirect", EffectiveEndDirect(p));
  section("Nachkomma");
  integer("Stellen", p.naKoS);
  section("Headroom");
  flag("Check", p.checkH);
  section("User");
  flag("Preset", p.isUser);
  return out;
}

PresetParse PresetFromIniText(std::string_view text) {
  PresetParse result;
  IniText ini;
  // Structural faults end the reading here, before a single default is applied, so a text without
  // any section does not load as a preset made of defaults.
  if (auto err = ParseIni(text, ini)) {
    result.error = std::move(err);
    return result;
  }
  FieldReader r(ini);
  TSvPreset p;
  p.idM1 = r.Int("Messung 1", "Mode", 0);
  p.paM1 = r.Int("Messung 1", "Parameter", 1800);
  p.geM1 = r.Float("Messung 1", "Gelb", 95.0);
  p.roM1 = r.Float("Messung 1", "Rot", 99.0);
  p.stM1 = r.Int("Messung 1", "Status", 1);
  p.idM2 = r.Int("Messung 2", "Mode", 3);
  p.paM2 = r.Int("Messung 2", "Parameter", 10);
  p.geM2 = r.Float("Messung 2", "Gelb", 95.0);
  p.roM2 = r.Float("Messung 2", "Rot", 99.0);
  p.stM2 = r.Int("Messung 2", "Status", 2);
  p.idM3 = r.Int("Messung 3", "Mode", 2);
  p.paM3 = r.Int("Messung 3", "Parameter", 2);
  p.geM3 = r.Float("Messung 3", "Gelb", 130.0);
  p.roM3 = r.Float("Messung 3", "Rot", 135.0);
  p.stM3 = r.Int("Messung 3", "Status", 1);
  p.vor = r.Text("Info", "Vorschrift", "DIN15905-5");
  p.InfoD = r.Text("Info", "InfoD", "Deutsche Info");
  p.InfoE = r.Text("Info", "InfoE", "Information in English Language");
  p.kalNach = r.Bool("Kalibrierung", "Nach", true);
  p.kalAb = r.Bool("Kalibrierung", "Ab", true);
  // Needs kalNach from above, so the order of these lines matters. EndDirect counts only when Nach
  // is 0; otherwise it is not even read, and a malformed value there goes unreported.
  p.endDirect = !p.kalNach && r.Bool("Ende", "EndDirect", false);
  p.naKoS = r.Int("Nachkomma", "Stellen", 0);
  p.checkH = r.Bool("Headroom", "Check", true);
  p.isUser = r.Bool("User", "Preset", false);
  p.fn.clear();
  // One bad value rejects the preset as a whole, so a result holds either a preset or an error and
  // never a partly defaulted preset.
  if (r.error()) {
    result.error = r.error();
    return result;
  }
  result.preset = std::move(p);
  return result;
}

PresetText ReadPresetFileText(const std::filesystem::path& file, const std::string& passPhrase) {
  PresetText result;
  const PresetFileKind kind = PresetFileKindOf(file);
  if (kind == PresetFileKind::Other) {
    result.error = PresetError{PresetProblem::Unreadable, "not a .sup or .svl file"};
    return result;
  }
  auto bytes = ReadPresetBytes(file, result.error);
  if (!bytes) return result;
  if (kind == PresetFileKind::Sealed) {
    Unsealed plain = UnsealPresetText(*bytes, passPhrase);
    if (!plain.text) {
      // The size in the detail is that of the sealed file, because bytes is replaced by the plain
      // text only after this check.
      result.error = PresetError{plain.failure == UnsealFailure::Size ? PresetProblem::SealedSize
                                                                      : PresetProblem::SealedKey,
                                 fmt::format("{} bytes", bytes->size())};
      return result;
    }
    *bytes = std::move(*plain.text);
  }
  auto text = DecodePresetText(*bytes);
  if (!text) {
    result.error = PresetError{PresetProblem::NotText, "UTF-16"};
    return result;
  }
  result.text = std::move(text);
  return result;
}

PresetParse ReadPresetFile(const std::filesystem::path& file, const std::string& passPhrase) {
  PresetText text = ReadPresetFileText(file, passPhrase);
  if (!text.text) {
    PresetParse result;
    result.error = std::move(text.error);
    return result;
  }
  return PresetFromIniText(*text.text);
}

// An empty result means success, the reverse of the reading functions, whose optional holds the
// result.
std::optional<PresetError> WritePresetFile(const std::filesystem::path& file,
                                           std::string_view bytes) {
  const FileStatus st = WriteFileReplacing(file, bytes);
  if (st) return std::nullopt;
  return PresetError{PresetProblem::WriteFailed, st.error()};
}

}  // namespace sv
