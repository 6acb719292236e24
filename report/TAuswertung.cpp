#include "report/TAuswertung.h"

#include <fmt/format.h>
#include <array>
#include <cmath>
#include <exception>

#include "data/TDaten.h"
#include "platform/Cp1252.h"
#include "platform/ProgramVersion.h"
#include "report/CalibrationDrift.h"
#include "report/ProtocolText.h"
#include "report/WeightingText.h"
#include "texts/LangText.h"

namespace sv {

using namespace protocol_text;

TAuswertung::TAuswertung(int language, FormatSettings format)
    : language_(language), format_(std::move(format)) {}

std::string TAuswertung::Text(int index) const {
  return GetLangText(index, language_);
}

std::string TAuswertung::Date(TDateTime t) const {
  return FormatShortDate(t, format_);
}

std::string TAuswertung::DateTime(TDateTime t) const {
  // Midnight exactly shows the date alone, as the system's conversion does.
  if (std::llround(t * kMsPerDay) % 86400000LL == 0) return Date(t);
  return FormatDateTime(t, format_);
}

std::string TAuswertung::WithTime(double v, int decimals, const std::string& unit,
                                  TDateTime t) const {
  std::string s = FormatLevel(v, decimals, format_) + unit;
  if (t > 1) s += ", " + DateTime(t);
  return s;
}

std::string TAuswertung::VersionText(const TDaten& record) {
  const std::int64_t svVersion = record.GetSVVersion();
  return svVersion > 0 ? MakeVersionString(svVersion) : GetVersionString();
}

std::string TAuswertung::ClockText(TDateTime t) {
  const TimeParts p = DecodeTime(t);
  // Rounding to whole seconds can give 60, so the carry runs through minutes and hours:
  // 23:59:59.600 becomes second 60, then minute 60, then hour 24, and comes out as 00:00:00.
  int sec = static_cast<int>(std::lround(p.second + p.millisecond / 1000.0));
  int min = p.minute;
  int hour = p.hour;
  if (sec >= 60) {
    sec -= 60;
    ++min;
  }
  if (min >= 60) {
    min -= 60;
    ++hour;
  }
  if (hour >= 24) hour -= 24;
  return fmt::format("{:02d}:{:02d}:{:02d}", hour, min, sec);
}

std::string TAuswertung::LabelLine(const std::string& label, const std::string& value, int Gap) {
  // The label is cut one character short of Gap so that a blank always separates it from the
  // value. With Gap 10, a label of 12 characters keeps 9 and gets one blank. A Gap of 1 or less
  // drops the label.
  const std::size_t keep = Gap > 1 ? static_cast<std::size_t>(Gap - 1) : 0;
  std::string line = label.substr(0, Utf8Offset(label, keep));
  PadTo(line, Gap > 0 ? static_cast<std::size_t>(Gap) : 0);
  return line + value;
}

std::string TAuswertung::FormatLevel(double v, int decimals, const FormatSettings& fs,
                                     bool thousands) {
  if (decimals < 0) decimals = 0;
  // The digits are made from the absolute value, so grouping never meets a sign. With one decimal,
  // -0.04 gives "0.0" and therefore no minus.
  std::string digits = fmt::format("{:.{}f}", std::fabs(v), decimals);
  // A value that rounds to zero carries no sign.
  const bool negative = v < 0 && digits.find_first_not_of("0.") != std::string::npos;
  const std::size_t dot = digits.find('.');
  std::string whole = digits.substr(0, dot);
  const std::string frac = dot == std::string::npos ? "" : digits.substr(dot + 1);
  std::string grouped;
  if (thousands && fs.thousandSeparator != '\0') {
    const int n = static_cast<int>(whole.size());
    for (int i = 0; i < n; ++i) {
      // A separator goes before a digit when the number of digits left is a multiple of three. For
      // "1234" that holds at i = 1, where three are left, giving 1, separator, 234.
      if (i > 0 && (n - i) % 3 == 0) grouped.push_back(fs.thousandSeparator);
      grouped.push_back(whole[i]);
    }
  } else {
    grouped = whole;
  }
  std::string out = negative ? "-" + grouped : grouped;
  if (!frac.empty()) {
    out.push_back(fs.decimalSeparator);
    out += frac;
  }
  return out;
}

ProtocolBlockTable TAuswertung::BlockTable(const TDaten& record,
                                           const std::vector<TBlockDaten5>& blocks,
                                           bool spacedUnits) const {
  const int nks = record.GetNKS();
  const std::string leqUnit = (spacedUnits ? " " : "") + record.GetLeqDbLabel();
  const std::string peakUnit = record.GetCDBLabel();
  auto level = [&](double v) { return FormatLevel(v, nks, format_); };
  ProtocolBlockTable table;
  table.header = {
      {{Text(774), Text(761), "LAr", "LCpeak"}, {Text(762), Text(763), Text(764), Text(765)}}};
  for (const TBlockDaten5& b : blocks) {
    ProtocolBlockTable::Block row;
    const std::string leq = b.leq <= 0 ? "---" : level(b.leq) + leqUnit;
    const std::string peak = b.dBCMax <= 0 ? "---" : level(b.dBCMax) + " " + peakUnit;
    row.first = {Date(b.start), ClockText(b.ende - b.start), leq, peak};

    std::string endText;
    const DateParts ds = DecodeDate(b.start);
    const DateParts de = DecodeDate(b.ende);
    const TimeParts te = DecodeTime(b.ende);
    const bool otherDay = ds.year != de.year || ds.month != de.month || ds.day != de.day;
    if (otherDay && te.hour == 0 && te.minute == 0 && te.second == 0) {
      endText = "24:00:00";
    } else {
      endText = fmt::format("{:02d}:{:02d}:{:02d}", te.hour, te.minute, te.second);
    }
    const std::string clip = FormatLevel(b.clipCount / 48000.0, 2, format_, false) + " s";
    const std::string remarkText = b.remark.Utf8();
    std::string remark = remarkText.empty() ? "---" : remarkText;
    if (StartsWithDelta(remarkText)) {
      remark += "*";
      row.deviates = true;
      table.footnote = Text(766);
    }
    row.second = {ClockText(b.start), endText, clip, remark};
    table.blocks.push_back(std::move(row));
  }
  return table;
}

Protocol TAuswertung::BuildProtokoll(const TDaten* record) const {
  return BuildProtokoll(record, record != nullptr ? record->GetWeighting() : WeightingInfo{});
}

Protocol TAuswertung::BuildProtokoll(const TDaten* record, const WeightingInfo& weighting) const {
  Protocol protocol;
  if (record == nullptr || !record->Loaded()) return protocol;
  std::vector<ProtocolSection>& sections = protocol.sections;
  auto section = [&](std::string title, bool spaceBefore = false) {
    ProtocolSection& s = sections.emplace_back();
    s.title = std::move(title);
    s.spaceBefore = spaceBefore;
  };
  auto rows = [&]() -> std::vector<ProtocolRow>& {
    if (sections.empty()) section("");
    return sections.back().rows;
  };
  auto add = [&](std::string s) {
    ProtocolRow r;
    r.kind = s.empty() ? ProtocolRow::Kind::Empty : ProtocolRow::Kind::Line;
    r.value = std::move(s);
    rows().push_back(std::move(r));
  };
  bool emphasise = false;
  auto label = [&](const std::string& l, const std::string& v) {
    rows().push_back(ProtocolRow{ProtocolRow::Kind::Label, l, v, emphasise});
  };
  auto cont = [&](const std::string& v) { label("", v); };

  try {
    const int nks = record->GetNKS();
    const std::string leqUnit = record->GetLeqDbLabel();
    const std::string peakUnit = record->GetCDBLabel();
    auto level = [&](double v) { return FormatLevel(v, nks, format_); };

    // The event.
    section(Text(719));
    add("");
    add(Text(648) + ":");
    for (int i = 0; i < 2; ++i) {
      const std::string loc = record->GetLocationText(i);
      if (!loc.empty()) add(" " + loc);
    }
    add("");
    add(" " + record->GetAdresse());
    add(" " + record->GetPLZ() + " " + record->GetORT());
    label(Text(646), record->GetVeranstaltung());
    // The stored start time, not GetStartTime(): that stands in the current
    // time for a run that never started, which a protocol must not claim.
    const TDateTime start = record->GetHeader().Start;
    label(Text(720) + ":", start <= 10 ? "---" : Date(start));
    add("");
    label(Text(647) + ":", OrDashes(record->GetVeranstalter()));
    label(Text(721) + ":", OrDashes(record->GetZeitraum()));
    add("");

    // The measurement.
    section(Text(722));
    label("  " + Text(654) + ":", OrDashes(record->GetMessFirma()));
    label("  " + Text(655) + ":", record->GetUnterzeichner());
    label("  " + Text(656) + ":", OrDashes(record->GetPAKontakt()));
    label("  " + Text(657) + ":", OrDashes(record->GetPATeam()));
    label("  " + Text(723) + ":", start <= 0 ? "--:--" : DateTime(start));
    const TDateTime stop = record->GetStopTime();
    label("  " + Text(724) + ":", stop <= 0 ? "--:--" : DateTime(stop));
    add("");

    label(Text(750), OrDashesIfEmpty(record->GetPAText(0)));
    for (int i = 1; i <= 5; ++i) {
      const std::string t = record->GetPAText(i);
      if (!t.empty()) cont(t);
    }
    add("");

    label(Text(725) + ":", OrDashesIfEmpty(record->GetKorrImText(0)));
    for (int i = 1; i <= 3; ++i) {
      const std::string t = record->GetKorrImText(i);
      if (!t.empty()) cont(t);
    }
    add("");

    const int korrArt = record->GetKorrArt();
    if (korrArt == 0 || korrArt == 1 || korrArt == 3) {
      label(Text(726) + ":", OrDashesIfEmpty(record->GetKorrEText(0)));
      for (int i = 1; i <= 3; ++i) {
        const std::string t = record->GetKorrEText(i);
        if (!t.empty()) cont(t);
      }
    }
    add("");

    // Correction factors.
    const TDateTime korrTime = record->GetKorrTime();
    if (korrTime > 0) {
      switch (korrArt) {
        case 0:
          add(FillIn(Text(730), {Date(korrTime), ClockText(korrTime)}));
          break;
        case 1:
          add(Text(729));
          for (int i = 0; i <= 3; ++i) {
            const std::string t = record->GetKorrCalcText(i);
            if (!t.empty()) label(t, "");
          }
          break;
        case 2:
          add(Text(775));
          add(Text(776));
          break;
        case 3: {
          add(Text(777));
          add(FillIn(Text(778), {Date(korrTime), ClockText(korrTime)}));
          const TDateTime vmic = record->GetVMicCalDate();
          add(FillIn(Text(779), {Date(vmic), ClockText(vmic)}));
          break;
        }
        default:
          add(Text(739));
          break;
      }
      if ((record->GetCopyMode() & 2) != 0) add(Text(727) + record->GetCopyKorFrom());
    } else {
      label(Text(728) + ":", "---");
    }
    add("");

    // Calibration.
    switch (record->GetCalArt()) {
      case 0:
        add(Text(733));
        break;
      case 1:
        add(Text(734));
        break;
      default:
        add("---");
        break;
    }
    label(Text(735) + ":", OrDashesIfEmpty(record->GetCalText(0)));
    if (!record->GetCalText(1).empty()) cont(record->GetCalText(1));
    const TDateTime calVor = record->GetCalTimeVor();
    const TDateTime calNach = record->GetCalTimeNach();
    label(Text(736) + ":",
          calVor <= 0 ? "---" : FillIn(Text(737), {Date(calVor), ClockText(calVor)}));
    if (calNach > calVor) {
      label(Text(738) + ":", FillIn(Text(737), {Date(calNach), ClockText(calNach)}));
      label(Text(740) + ":",
            FormatLevel(record->GetCalValVor() - record->GetCalValNach(), 1, format_) + "dB");
    } else {
      label(Text(738) + ":", Text(739));
    }
    const CalibrationDrift drift = JudgeCalibrationDrift(*record);
    add(DriftSentence(drift, language_, format_));
    for (std::string& line : LessFavourableLines(drift, *record, language_)) add(std::move(line));

    label(Text(741) + ":", OrDashesIfEmpty(record->GetLimitText(0)));
    for (int i = 1; i <= 2; ++i) {
      const std::string t = record->GetLimitText(i);
      if (!t.empty()) cont(t);
    }
    add("");

    // Software and hardware.
    label(Text(742) + ":", "Sonvera Pro, Version: " + VersionText(*record));
    label(Text(743) + ":", OrDashes(record->GetSoundCard()));
    label(Text(744) + ":", FormatLevel(record->GetRechMax(), nks, format_) + " dB");
    add(WeightingLine(weighting, language_));
    add("");

    label(Text(745), record->GetHinweisText(0));
    for (int i = 1; i <= 24; ++i) {
      const std::string t = record->GetHinweisText(i);
      if (!t.empty()) cont(t);
    }
    add("");

    // Summary of results: the measured results are what a reader looks for.
    section(Text(746));
    const int leqFilter = record->GetLeqFilter();
    const char* rating = leqFilter == 0 ? "LAr" : leqFilter == 1 ? "LCr" : "Lr";
    label(FillIn(Text(747), {rating}) + ":", level(record->GetMaxLEQ()) + leqUnit);
    double leqMax = 0, peakMax = 0, leqKMax = 0;
    TDateTime leqTime = 0, peakTime = 0, leqKTime = 0;
    record->GetMaxData(leqMax, peakMax, leqKMax, leqTime, peakTime, leqKTime);
    auto withTime = [&](double v, const std::string& unit, TDateTime t) {
      return WithTime(v, nks, unit, t);
    };
    emphasise = true;
    label(Text(757) + " " + record->GetLEQLabel(language_) + ":",
          leqMax <= 0 ? "---" : withTime(leqMax, leqUnit, leqTime));
    const std::string peakName =
        PeakQuantityName(record->GetCFilter(), record->GetPeakWerte(), language_);
    emphasise = false;
    label(peakName, level(record->GetMaxPeak()) + peakUnit);
    emphasise = true;
    label(Text(757) + " " + peakName + ":",
          peakMax <= 0 ? "---" : withTime(peakMax, peakUnit, peakTime));
    label(FillIn(Text(781), {record->GetLEQKurzLabel(language_)}) + ":",
          withTime(leqKMax, leqUnit, leqKTime));
    if (record->GetLEQ120() > 20) {
      label(LeqWindowLabel(leqFilter, 7200, false, language_),
            level(record->GetLEQ120()) + LevelUnitName(leqFilter));
    }
    if (record->GetLeqFull() > 20) {
      label(LeqWindowLabel(leqFilter, -2, false, language_),
            level(record->GetLeqFull()) + LevelUnitName(leqFilter));
    }
    emphasise = false;
    const double k1 = record->GetKorrPeak();
    const double k2 = record->GetKorrLEQ();
    label(Text(758) + ":", k1 <= -100 ? "---" : FormatLevel(k1, 1, format_, false) + peakUnit);
    label(Text(759) + ":", k2 <= -100 ? "---" : FormatLevel(k2, 1, format_, false) + leqUnit);
    const std::string regulation = record->GetVorschrift();
    if (!regulation.empty()) label(Text(760) + ":", regulation);
    add("");

    // Block table, from one consistent copy of the blocks and events.
    const TDatenSnapshot snap = record->Snapshot(0, 0);
    if (record->GetLEQDauer(false) != 0 && !snap.blocks.empty()) {
      section("");
      sections.back().table = BlockTable(*record, snap.blocks);
    }

    // Special events.
    if (!snap.events.empty()) {
      section(Text(861), true);
      for (const TSMS& sms : snap.events)
        add(" " + DateTime(sms.zeitpunkt) + ": " + sms.meldung.Utf8());
      add("");
    }

    const std::string signatory = record->GetUnterzeichner();
    if (Utf8Length(signatory) > 1) {
      section("", true);
      add(Text(655) + ": " + signatory);
    }
  } catch (const std::exception& e) {
    // The record stays as it is: a protocol that cannot be finished must not
    // cost the measurement its data.
    protocol.error = e.what();
  }
  return protocol;
}

std::vector<std::string> TAuswertung::RenderText(const Protocol& protocol, int Gap) {
  std::vector<std::string> lines;
  for (const ProtocolSection& s : protocol.sections) {
    if (s.spaceBefore) lines.emplace_back();
    if (!s.title.empty()) lines.push_back(s.title);
    for (const ProtocolRow& r : s.rows) {
      // Rows of the kind Empty hold an empty value and so come out as blank lines.
      lines.push_back(r.kind == ProtocolRow::Kind::Label ? LabelLine(r.label, r.value, Gap)
                                                         : r.value);
    }
    if (!s.table) continue;
    // Columns start at 18, 36 and 54 characters, each after "* "; a longer
    // text pushes the following columns to the right.
    auto row = [](const std::array<std::string, 4>& cols) {
      static constexpr std::size_t kStops[] = {18, 36, 54};
      std::string line = cols[0];
      for (std::size_t c = 1; c < cols.size(); ++c) {
        // A first column of 4 characters is padded to 18 and its successor's text begins at 20,
        // behind the star and blank. One of 20 characters gets no padding and the star follows at
        // once.
        PadTo(line, kStops[c - 1]);
        line += "* " + cols[c];
      }
      return line;
    };
    const std::string stars(65, '*');
    for (const auto& h : s.table->header) lines.push_back(row(h));
    lines.push_back(stars);
    for (const auto& b : s.table->blocks) {
      lines.push_back(row(b.first));
      lines.push_back(row(b.second));
      // The star line closes each pair of lines, so the two lines of one block stay visibly
      // together.
      lines.push_back(stars);
    }
    if (!s.table->footnote.empty()) lines.push_back(s.table->footnote);
  }
  return lines;
}

std::vector<std::string> TAuswertung::MemoProtokoll(int Gap, const TDaten* record,
                                                    std::string* error) const {
  const Protocol protocol = BuildProtokoll(record);
  // The caller's string is written only on failure, so it must be empty beforehand to serve as a
  // success test.
  if (error != nullptr && !protocol.error.empty()) *error = protocol.error;
  return RenderText(protocol, Gap);
}

}  // namespace sv
