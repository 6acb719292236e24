#include "report/CalibrationDrift.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "data/TDaten.h"
#include "report/TAuswertung.h"
#include "texts/LangText.h"

namespace sv {
namespace {

// |v| in tenths as one-decimal formatting rounds it, so the verdict agrees
// with the number the sentence shows.
long long Tenths(double v) {
  const std::string s = fmt::format("{:.1f}", std::fabs(v));
  long long whole = 0;
  const std::size_t dot = s.find('.');
  std::from_chars(s.data(), s.data() + dot, whole);
  return whole * 10 + (s[dot + 1] - '0');
}

std::string Level1(double v, const FormatSettings& fs) {
  return TAuswertung::FormatLevel(v, 1, fs);
}

std::string KindText(int kind, bool german) {
  if (kind == 0) return german ? "Kalibrator" : "calibrator";
  if (kind == 1) return german ? "Vergleich" : "comparison";
  return fmt::format("{}", kind);
}

std::string KindName(const std::string& stored, bool german) {
  int kind = -1;
  std::from_chars(stored.data(), stored.data() + stored.size(), kind);
  return KindText(kind, german);
}

std::string DifferenceText(const CalibrationDrift::Difference& d, bool german) {
  using A = CalibrationDrift::Aspect;
  const char* what = "";
  std::string before = d.before, after = d.after;
  switch (d.aspect) {
    case A::NoCalibrationBefore:
      return german ? "keine Kalibrierung vor der Messung" : "no calibration before the run";
    case A::Kind:
      what = german ? "Verfahren" : "the method";
      before = KindName(d.before, german);
      after = KindName(d.after, german);
      break;
    case A::Instrument:
      what = german ? "Kalibriergerät" : "the calibration device";
      break;
    case A::AudioDevice:
      what = german ? "Audiogerät" : "the audio device";
      break;
    case A::Channel:
      what = german ? "Eingangskanal" : "the input channel";
      break;
    case A::InputVolume:
      what = german ? "Eingangslautstärke" : "the input volume";
      break;
  }
  return german ? fmt::format("{} (vorher {}, nachher {})", what, before, after)
                : fmt::format("{} ({} before, {} after)", what, before, after);
}

template <typename T, typename Show>
void Compare(std::vector<CalibrationDrift::Difference>& out, CalibrationDrift::Aspect aspect,
             const std::optional<T>& before, const std::optional<T>& after, Show show) {
  if (before && after && !(*before == *after)) out.push_back({aspect, show(*before), show(*after)});
}

std::string QuantityName(CalibrationDrift::Quantity q, const TDaten& d, int language) {
  switch (q) {
    case CalibrationDrift::Quantity::Leq:
      return LeqWindowLabel(d.GetLeqFilter(), d.GetLEQDauer(false), true, language);
    case CalibrationDrift::Quantity::LeqShort:
      return d.GetLEQKurzLabel(language);
    case CalibrationDrift::Quantity::Peak:
      return PeakQuantityName(d.GetCFilter(), d.GetPeakWerte(), language);
  }
  return {};
}

}  // namespace

const char* DriftVerdictName(DriftVerdict verdict) {
  switch (verdict) {
    case DriftVerdict::Passed:
      return "passed";
    case DriftVerdict::Void:
      return "void";
    case DriftVerdict::NoCheckAfter:
      return "no check after";
    case DriftVerdict::NotComparable:
      return "not comparable";
  }
  return "";
}

std::string FormatDrift(double driftDb, const FormatSettings& format) {
  if (Tenths(driftDb) == 0) return Level1(0.0, format);
  std::string out(1, driftDb < 0 ? '-' : '+');
  out += Level1(std::fabs(driftDb), format);
  return out;
}

CalibrationDrift JudgeCalibrationDrift(const TDaten& record, const DriftInputs& in) {
  CalibrationDrift r;
  r.limitDb = in.limitDb;
  const TsaveItHeader9 h = record.GetHeader();
  // As the protocol has it: a calibration after that is not later than the
  // one before is no check after the run.
  if (!(h.KALTIMENACH > 0) || !(h.KALTIMENACH > h.KALTIMEVOR)) {
    r.verdict = DriftVerdict::NoCheckAfter;
    return r;
  }
  using A = CalibrationDrift::Aspect;
  if (!(h.KALTIMEVOR > 0)) {
    r.verdict = DriftVerdict::NotComparable;
    r.differences.push_back({A::NoCalibrationBefore, {}, {}});
    return r;
  }
  const double drift = h.kalValNach - h.kalValVor;
  r.driftDb = drift;
  Compare(r.differences, A::Kind, in.before.kind, in.after.kind,
          [](int k) { return std::to_string(k); });
  Compare(r.differences, A::Instrument, in.before.instrument, in.after.instrument,
          [](const std::string& s) { return "\"" + s + "\""; });
  Compare(r.differences, A::AudioDevice, in.before.audioDevice, in.after.audioDevice,
          [](const std::string& s) { return "\"" + s + "\""; });
  Compare(r.differences, A::Channel, in.before.channel, in.after.channel,
          [](const std::string& s) { return "\"" + s + "\""; });
  Compare(r.differences, A::InputVolume, in.before.inputVolume, in.after.inputVolume,
          [](int v) { return fmt::format("{} %", v); });
  if (!r.differences.empty()) {
    r.verdict = DriftVerdict::NotComparable;
    return r;
  }
  if (!std::isfinite(drift) || Tenths(drift) > Tenths(in.limitDb)) {
    r.verdict = DriftVerdict::Void;
  } else {
    r.verdict = DriftVerdict::Passed;
    return r;
  }

  // The levels were measured with the calibration before; the less
  // favourable one gives the higher levels, so they move by the drift when
  // the calibration after is higher and stay when it is lower.
  const double lessFavourable = std::max(h.kalValNach, h.kalValVor);
  const double shift = std::isfinite(drift) ? lessFavourable - h.kalValVor : 0.0;
  struct Judged {
    CalibrationDrift::Quantity q;
    bool judged;
    double max;
    double limit;
  };
  const Judged judged[] = {
      {CalibrationDrift::Quantity::Leq, record.ForceProtLeq(), h.LEQMaxVal,
       record.GetRealLeqLimit()},
      {CalibrationDrift::Quantity::LeqShort, record.ForceProtLeqK(), h.LEQKMaxVal,
       record.GetRealLeqLimit()},
      {CalibrationDrift::Quantity::Peak, record.ForceProtPeak(), h.PEAKMaxVal,
       record.GetRealPeakLimit()},
  };
  for (const Judged& j : judged) {
    if (!j.judged || !(j.max > 0)) continue;
    const bool now = j.max > j.limit;
    const bool then = j.max + shift > j.limit;
    if (now != then) r.changes.push_back({j.q, then});
  }
  return r;
}

std::string DriftSentence(const CalibrationDrift& d, int language, const FormatSettings& fs) {
  const bool german = language == kLangGerman;
  const std::string limit = Level1(d.limitDb, fs);
  const std::string drift = d.driftDb ? FormatDrift(*d.driftDb, fs) : std::string();
  switch (d.verdict) {
    case DriftVerdict::Passed:
      return german ? fmt::format(
                          "Kalibrierprüfung bestanden: Abweichung vor/nach {} dB "
                          "(zulässig ±{} dB).",
                          drift, limit)
                    : fmt::format(
                          "Calibration check passed: before and after differ by {} dB "
                          "(limit ±{} dB).",
                          drift, limit);
    case DriftVerdict::Void:
      return german ? fmt::format(
                          "Kalibrierabweichung {} dB überschreitet ±{} dB: Messwerte als "
                          "Nachweis nicht verwertbar, nur informativ (ungünstigere "
                          "Kalibrierung).",
                          drift, limit)
                    : fmt::format(
                          "Calibration drift of {} dB exceeds ±{} dB: the levels are not "
                          "valid as proof; shown for information with the less "
                          "favourable calibration.",
                          drift, limit);
    case DriftVerdict::NoCheckAfter:
      return german ? "Keine Kalibrierprüfung nach der Messung: Abweichung unbekannt."
                    : "No calibration check after the run: the drift is unknown.";
    case DriftVerdict::NotComparable: {
      std::string what;
      for (const auto& diff : d.differences) {
        if (!what.empty()) what += ", ";
        what += DifferenceText(diff, german);
      }
      return german ? fmt::format("Kalibrierprüfungen nicht vergleichbar: {}.", what)
                    : fmt::format("Calibration checks not comparable: {}.", what);
    }
  }
  return {};
}

std::vector<std::string> LessFavourableLines(const CalibrationDrift& d, const TDaten& record,
                                             int language) {
  std::vector<std::string> out;
  if (d.verdict != DriftVerdict::Void) return out;
  const bool german = language == kLangGerman;
  for (const auto& c : d.changes) {
    const std::string q = QuantityName(c.quantity, record, language);
    if (german)
      out.push_back(fmt::format("Mit der ungünstigeren Kalibrierung wäre {} {}.", q,
                                c.exceeded ? "überschritten" : "eingehalten"));
    else
      out.push_back(fmt::format("With the less favourable calibration, {} would be {}.", q,
                                c.exceeded ? "exceeded" : "kept"));
  }
  return out;
}

}  // namespace sv
