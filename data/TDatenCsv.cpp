// CSV export of the stored values.

#include <fmt/format.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/TDaten.h"
#include "platform/Cp1252.h"
#include "texts/LangText.h"

namespace sv {
namespace {

// Every language other than German gets the English texts.
int Lang() {
  const int l = CurrentLanguage();
  return l == kLangGerman ? kLangGerman : kLangEnglish;
}

}  // namespace

// Fixed notation with one decimal and at most four significant digits, as
// the export has always written levels: below 1000 this is plain one-decimal
// rounding; 1000..9999 keep four digits and show ".0"; larger values switch
// to exponent notation.
std::string FormatCsvLevel(double v, char decimal) {
  // NaN has to be caught first, because it fails every comparison below and would end up in the
  // exponent branch.
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  std::string s;
  const double a = std::fabs(v);
  // The limits lie where rounding would add a digit: 999.95 would round to 1000.0 and 9999.5 to
  // 10000. So 999.94 gives "999.9", while 1234.6 gives "1235.0".
  if (a < 999.95) {
    s = fmt::format("{:.1f}", v);
  } else if (a < 9999.5) {
    s = fmt::format("{:.0f}.0", v);
  } else {
    // d.dddE+ddd
    s = fmt::format("{:.3E}", v);
    // The exponent is padded to three digits: 12345.6 is formatted as "1.235E+04" and becomes
    // "1.235E+004".
    const auto e = s.find('E');
    const char sign = s[e + 1];
    std::string digits = s.substr(e + 2);
    while (digits.size() < 3) digits.insert(digits.begin(), '0');
    s = s.substr(0, e + 1) + sign + digits;
  }
  // Small negative values such as -0.04 round to "-0.0" and lose their sign here. This must
  // precede the exchange of the decimal point, or the comparison would miss.
  if (s == "-0.0") s = "0.0";
  for (char& c : s)
    if (c == '.') c = decimal;
  return s;
}

// Returns false without an error when the user declines to overwrite or there are no values, and
// Fail when the file cannot be created or written. The file is opened only after all text is
// built, so the first two cases leave an existing file untouched.
Result<bool> TDaten::SaveAsCSV(const std::filesystem::path& Datei, char Trenner, char DezimalPunkt,
                               bool UseHeader, bool wLeq, bool wLeqK, bool wPeak,
                               const FormatSettings& format) {
  std::error_code ec;
  if (std::filesystem::exists(Datei, ec)) {
    const std::string text = [&] {
      std::string t = GetLangText(782, Lang());
      const auto pos = t.find("%s");
      if (pos != std::string::npos) t.replace(pos, 2, Datei.string());
      return t;
    }();
    // With nobody to ask, the answer is No and an existing file is kept.
    const Answer a = notices_ ? notices_->Ask(NoticeKind::Question, GetLangText(288, Lang()), text,
                                              AnswerChoice::YesNo, Answer::No)
                              : Answer::No;
    if (a != Answer::Yes) return false;
  }
  std::vector<TSaveIT5> values;
  // Works on a copy so that the lock is not held during formatting and file output.
  Read([&] { values = aW5; });
  if (values.empty()) return false;

  const std::string sep(1, Trenner);
  std::string out;
  if (UseHeader) {
    out += GetLangText(774, Lang()) + sep + GetLangText(681, Lang()) + sep;
    if (wPeak) out += GetPeakLabel() + sep;
    if (wLeqK) out += GetLEQKurzLabel(Lang()) + sep;
    if (wLeq) out += GetLEQLabel(Lang()) + sep;
    out += GetLangText(764, Lang()) + "\r\n";
  }
  for (const TSaveIT5& v : values) {
    // A NaN time stamp fails both comparisons and also takes the plain-number branch, where the
    // second separator leaves the time column empty so that later columns stay aligned.
    if (v.TimeStamp >= -693593.0 && v.TimeStamp < 2958466.0) {
      out += FormatShortDate(v.TimeStamp, format) + sep + FormatLongTime(v.TimeStamp, format) + sep;
    } else {
      // A damaged time stamp is written as the plain number.
      out += fmt::format("{}", v.TimeStamp) + sep + sep;
    }
    // The order of the optional columns must match the header above.
    if (wPeak) out += FormatCsvLevel(v.Peak, DezimalPunkt) + sep;
    if (wLeqK) out += FormatCsvLevel(v.LeqK, DezimalPunkt) + sep;
    if (wLeq) out += FormatCsvLevel(v.Leq, DezimalPunkt) + sep;
    out += fmt::format("{}\r\n", v.ClipCount);
  }
  const std::string bytes = Utf8ToCp1252(out);

  std::FILE* f = std::fopen(Datei.c_str(), "wb");
  if (f == nullptr)
    return Result<bool>::Fail(
        fmt::format("Cannot create \"{}\": {}", Datei.string(), std::strerror(errno)));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose flushes buffered data, so a full disk may show up only here. It runs whether or not
  // fwrite succeeded.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed)
    return Result<bool>::Fail(fmt::format("Cannot write \"{}\" (disk full?)", Datei.string()));
  return true;
}

}  // namespace sv
