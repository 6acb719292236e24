#include "report/PrintedLog.h"

#include <exception>

#include "data/TDaten.h"
#include "report/PrintChoices.h"
#include "report/PrintTexts.h"
#include "report/ProtocolText.h"
#include "report/ProtocolVerdict.h"
#include "texts/LangText.h"

namespace sv {

using namespace protocol_text;

namespace {

// The non-empty lines of a text of several lines, one below the other, or
// "---" when there is none.
std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) {
    if (l.empty()) continue;
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out.empty() ? "---" : out;
}

// The letter of a weighting code: A, C, or Z for none.
const char* WeightingLetter(int code) {
  return code == 0 ? "A" : code == 1 ? "C" : "Z";
}

// The sample rate a sound-card line names ("JACK: system (48000 Hz)"), or 0.
int RateInSoundCardLine(const std::string& line) {
  for (std::size_t at = line.find(" Hz"); at != std::string::npos; at = line.find(" Hz", at + 1)) {
    std::size_t from = at;
    while (from > 0 && line[from - 1] >= '0' && line[from - 1] <= '9') --from;
    if (from == at || at - from > 6) continue;
    int rate = 0;
    for (std::size_t i = from; i < at; ++i) rate = rate * 10 + (line[i] - '0');
    if (rate >= 8000) return rate;
  }
  return 0;
}

// The short name of the peak in a continued interval table.
std::string ShortPeakName(int weighting) {
  return weighting == 0 ? "LApeak" : weighting == 1 ? "LCpeak" : "Lpeak";
}

}  // namespace

PrintedLog TAuswertung::BuildPrintedLog(const TDaten* record, const PrintChoices& choices) const {
  return BuildPrintedLog(record, choices, PrintedLogInputs{});
}

PrintedLog TAuswertung::BuildPrintedLog(const TDaten* record, const PrintChoices& choices,
                                        const PrintedLogInputs& inputs) const {
  PrintedLog log;
  if (record == nullptr || !record->Loaded()) return log;
  log.empty = false;
  const TDaten& d = *record;
  const int lang = language_;

  auto pair = [](std::vector<PrintedItem>& items, std::string label, std::string value) {
    items.push_back({PrintedItem::Kind::Pair, std::move(label), std::move(value)});
  };
  auto sentence = [](std::vector<PrintedItem>& items, std::string text) {
    items.push_back({PrintedItem::Kind::Sentence, {}, std::move(text)});
  };
  auto gap = [](std::vector<PrintedItem>& items) {
    items.push_back({PrintedItem::Kind::Gap, {}, {}});
  };
  auto texts = [](int count, auto get) {
    std::vector<std::string> v;
    for (int i = 0; i < count; ++i) v.push_back(get(i));
    return v;
  };

  auto VerdictText = [&](const QuantityVerdict& v) {
    switch (v.state) {
      case QuantityVerdict::State::Kept:
        return Text(print_text::kKept);
      case QuantityVerdict::State::Exceeded: {
        if (v.blocksOver == 0) return Text(print_text::kExceeded);
        std::string t = Text(print_text::kExceededBlocks);
        for (int n : {v.blocksOver, v.blocks}) {
          const std::size_t at = t.find("%d");
          if (at != std::string::npos) t.replace(at, 2, std::to_string(n));
        }
        return t;
      }
      default:
        return Text(print_text::kNotJudged);
    }
  };

  try {
    // Every unit of the printout follows its number after a blank.
    const int nks = d.GetNKS();
    const std::string leqUnit = " " + d.GetLeqDbLabel();
    const std::string peakUnit = " " + d.GetCDBLabel();
    auto level = [&](double v) { return FormatLevel(v, nks, format_); };
    // Blocks and events from one consistent copy.
    const TDatenSnapshot snap = d.Snapshot(0, 0);
    const ProtocolVerdict verdict(d, snap.blocks);

    // The heading: how the levels were measured, and to which standard.
    std::string weighting = inputs.weighting;
    if (weighting.empty())
      weighting = FillIn(Text(print_text::kFixedFilters),
                         {WeightingLetter(d.GetLeqFilter()), WeightingLetter(d.GetCFilter())});
    pair(log.heading, Text(print_text::kWeighting), weighting);
    const int rate =
        inputs.sampleRate > 0 ? inputs.sampleRate : RateInSoundCardLine(d.GetSoundCard());
    pair(log.heading, Text(print_text::kSampleRate),
         rate > 0 ? std::to_string(rate) + " Hz" : "---");
    pair(log.heading, Text(print_text::kRegulation), OrDashesIfEmpty(d.GetVorschrift()));

    // The event.
    PrintedSection& event = log.sections.emplace_back();
    event.title = Text(719);
    std::string place;
    for (int i = 0; i < 2; ++i) {
      const std::string t = d.GetLocationText(i);
      if (t.empty()) continue;
      if (!place.empty()) place += ' ';
      place += t;
    }
    std::string address = d.GetAdresse();
    std::string town = d.GetPLZ();
    if (!town.empty() && !d.GetORT().empty()) town += ' ';
    town += d.GetORT();
    if (!address.empty() && !town.empty()) address += ", ";
    address += town;
    pair(event.items, Text(648), Lines({place, address}));
    pair(event.items, Text(646), OrDashes(d.GetVeranstaltung()));
    // The stored start: a run that never started has none.
    const TDateTime start = d.GetHeader().Start;
    pair(event.items, Text(720), start <= 10 ? "---" : Date(start));
    gap(event.items);
    pair(event.items, Text(647), OrDashes(d.GetVeranstalter()));
    pair(event.items, Text(721), OrDashes(d.GetZeitraum()));

    // The measurement.
    PrintedSection& m = log.sections.emplace_back();
    m.title = Text(722);
    std::vector<PrintedItem>& items = m.items;
    pair(items, Text(654), OrDashes(d.GetMessFirma()));
    pair(items, Text(655), OrDashes(d.GetUnterzeichner()));
    if (!d.GetPAKontakt().empty()) pair(items, Text(656), d.GetPAKontakt());
    if (!d.GetPATeam().empty()) pair(items, Text(749), d.GetPATeam());
    pair(items, Text(723), start <= 0 ? "--:--" : DateTime(start));
    const TDateTime stop = d.GetStopTime();
    pair(items, Text(724), stop <= 0 ? "--:--" : DateTime(stop));
    gap(items);
    pair(items, Text(750), Lines(texts(6, [&](int i) { return d.GetPAText(i); })));
    pair(items, Text(725), Lines(texts(4, [&](int i) { return d.GetKorrImText(i); })));
    const int korrArt = d.GetKorrArt();
    if (korrArt == 0 || korrArt == 1 || korrArt == 3)
      pair(items, Text(726), Lines(texts(4, [&](int i) { return d.GetKorrEText(i); })));
    gap(items);

    // Correction factors: one value, the way they were found.
    const TDateTime korrTime = d.GetKorrTime();
    std::string correction;
    if (korrTime > 0) {
      switch (korrArt) {
        case 0:
          correction = FillIn(Text(730), {Date(korrTime), ClockText(korrTime)});
          break;
        case 1: {
          std::vector<std::string> lines{Text(729)};
          for (int i = 0; i <= 3; ++i) lines.push_back(d.GetKorrCalcText(i));
          correction = Lines(lines);
          break;
        }
        case 2:
          correction = Text(731);
          break;
        case 3: {
          const TDateTime vmic = d.GetVMicCalDate();
          correction =
              FillIn(Text(732), {Date(korrTime), ClockText(korrTime), Date(vmic), ClockText(vmic)});
          break;
        }
        default:
          correction = Text(739);
          break;
      }
      if ((d.GetCopyMode() & 2) != 0) correction += "\n" + Text(727) + d.GetCopyKorFrom();
    } else {
      correction = "---";
    }
    pair(items, Text(728), correction);
    gap(items);

    // Calibration.
    const int calArt = d.GetCalArt();
    sentence(items, Text(calArt == 0 ? 733 : calArt == 1 ? 734 : 718));
    pair(items, Text(735), Lines(texts(2, [&](int i) { return d.GetCalText(i); })));
    if (inputs.calibratorLevel)
      pair(items, Text(print_text::kCalibratorLevel),
           FormatLevel(*inputs.calibratorLevel, 1, format_) + " dB");
    // Each calibration with its time and the value it gave.
    auto calibration = [&](TDateTime t, double value) {
      return FillIn(Text(737), {Date(t), ClockText(t)}) + "\n" +
             FillIn(Text(print_text::kCalibrationValue), {FormatLevel(value, 2, format_) + " dB"});
    };
    const TDateTime calVor = d.GetCalTimeVor();
    const TDateTime calNach = d.GetCalTimeNach();
    pair(items, Text(736), calVor <= 0 ? "---" : calibration(calVor, d.GetCalValVor()));
    if (calNach > calVor) {
      pair(items, Text(738), calibration(calNach, d.GetCalValNach()));
      pair(items, Text(740), FormatLevel(d.GetCalValVor() - d.GetCalValNach(), 1, format_) + " dB");
    } else {
      pair(items, Text(738), Text(739));
    }
    for (const PrintedItem& item : inputs.calibration) items.push_back(item);
    pair(items, Text(741), Lines(texts(3, [&](int i) { return d.GetLimitText(i); })));
    gap(items);

    // Software and hardware.
    pair(items, Text(742), Text(101) + ", Version: " + VersionText(d));
    pair(items, Text(743), OrDashes(d.GetSoundCard()));
    pair(items, Text(744), FormatLevel(d.GetRechMax(), nks, format_) + " dB");
    gap(items);
    pair(items, Text(745), Lines(texts(25, [&](int i) { return d.GetHinweisText(i); })));

    // Summary: the quantities the preset requires with their benchmark,
    // then what is printed for information, then the correction factors.
    PrintedSummary& s = log.summary;
    s.title = Text(746);
    double leqMax = 0, peakMax = 0, leqKMax = 0;
    TDateTime leqTime = 0, peakTime = 0, leqKTime = 0;
    d.GetMaxData(leqMax, peakMax, leqKMax, leqTime, peakTime, leqKTime);
    auto highest = [&](double v, const std::string& unit, TDateTime t) {
      return v <= 0 ? std::string("---") : WithTime(v, nks, unit, t);
    };
    const int leqFilter = d.GetLeqFilter();
    const std::string leqName = LeqWindowLabel(leqFilter, d.GetLEQDauer(false), true, lang);
    const std::string leqKName = d.GetLEQKurzLabel(lang);
    const std::string peakName = PeakQuantityName(d.GetCFilter(), d.GetPeakWerte(), lang);
    std::vector<QuantityVerdict> verdicts;
    auto required = [&](const std::string& name, const std::string& benchmark,
                        const std::string& maximum, const QuantityVerdict& v) {
      PrintedQuantity& q = s.required.emplace_back();
      q.name = name;
      q.benchmark = {PrintedItem::Kind::Pair, Text(753), benchmark};
      q.maximum = {PrintedItem::Kind::Pair, Text(822), maximum};
      q.verdict = {PrintedItem::Kind::Pair, Text(print_text::kVerdict), VerdictText(v)};
      q.exceeded = v.state == QuantityVerdict::State::Exceeded;
      verdicts.push_back(v);
    };
    const PrintChoices::Quantities& printed = choices.logQuantities;
    if (printed.leq)
      required(leqName, level(d.GetMaxLEQ()) + leqUnit, highest(leqMax, leqUnit, leqTime),
               verdict.Leq());
    if (printed.leqK && d.ForceProtLeqK())
      required(leqKName, level(d.GetMaxLEQ()) + leqUnit, highest(leqKMax, leqUnit, leqKTime),
               verdict.LeqK());
    if (printed.peak && d.ForceProtPeak())
      required(peakName, level(d.GetMaxPeak()) + peakUnit, highest(peakMax, peakUnit, peakTime),
               verdict.Peak());
    if (!verdicts.empty()) {
      const QuantityVerdict::State overall = ProtocolVerdict::Overall(verdicts);
      QuantityVerdict o;
      o.state = overall;
      log.overall = Text(print_text::kOverall) + ": " + VerdictText(o);
      log.overallExceeded = overall == QuantityVerdict::State::Exceeded;
    }
    if (printed.leqK && !d.ForceProtLeqK())
      pair(s.informative, leqKName, highest(leqKMax, leqUnit, leqKTime));
    if (printed.peak && !d.ForceProtPeak())
      pair(s.informative, peakName, highest(peakMax, peakUnit, peakTime));
    auto leqOf = [&](double v) {
      return v <= 0 ? std::string("---") : level(v) + " " + LevelUnitName(leqFilter);
    };
    if (choices.leq120)
      pair(s.informative, LeqWindowLabel(leqFilter, 7200, false, lang), leqOf(d.GetLEQ120()));
    if (choices.leqFull)
      pair(s.informative, LeqWindowLabel(leqFilter, -2, false, lang), leqOf(d.GetLeqFull()));
    if (!s.informative.empty()) s.informativeTitle = Text(831);
    s.correctionTitle = Text(832);
    const double k1 = d.GetKorrPeak();
    const double k2 = d.GetKorrLEQ();
    pair(s.corrections, Text(758),
         k1 <= -100 ? "---" : FormatLevel(k1, 1, format_, false) + peakUnit);
    pair(s.corrections, Text(759),
         k2 <= -100 ? "---" : FormatLevel(k2, 1, format_, false) + leqUnit);
    if (!d.GetVorschrift().empty()) pair(s.corrections, Text(760), d.GetVorschrift());

    // The interval table, printed for a run in Leq intervals even before
    // its first block.
    if (d.GetLEQDauer(false) > 0 && (printed.leq || printed.peak)) {
      PrintedTable& t = log.table.emplace();
      t.leq = printed.leq;
      t.peak = printed.peak;
      t.table = BlockTable(d, snap.blocks, true);
      for (const TBlockDaten5& b : snap.blocks)
        t.marks.push_back({t.leq && verdict.LeqOver(b.leq), t.peak && verdict.PeakOver(b.dBCMax)});
      std::array<std::string, 4>& head = t.table.header[0];
      head[2] = t.leq ? LeqWindowLabel(leqFilter, d.GetLEQDauer(false), false, lang) : "";
      head[3] = t.peak ? peakName : "";
      t.continuedHeader = {head[0], head[1], t.leq ? "LAr" : "",
                           t.peak ? ShortPeakName(d.GetCFilter()) : ""};
      for (ProtocolBlockTable::Block& b : t.table.blocks) {
        if (!t.leq) b.first[2].clear();
        if (!t.peak) b.first[3].clear();
      }
    }

    if (!snap.events.empty()) {
      log.eventsTitle = Text(861);
      for (const TSMS& sms : snap.events)
        log.events.push_back(DateTime(sms.zeitpunkt) + ": " + sms.meldung.Utf8());
    }
    log.signatory = Text(655) + ": " + OrDashes(d.GetUnterzeichner());
    log.signature = Text(767);
    log.signatureLines = inputs.signature;
    log.pageCount = Text(912) + ".";
    std::vector<std::string> attached = inputs.furtherParts;
    if (choices.PrintsValues()) attached.push_back(Text(293));
    if (choices.PrintsGraph()) attached.push_back(Text(294));
    if (!attached.empty()) {
      log.attachments = " " + Text(attached.size() > 1 ? 914 : 913) + ": ";
      for (std::size_t i = 0; i < attached.size(); ++i)
        log.attachments += (i > 0 ? ", " : "") + attached[i];
    }
    log.markLegend = Text(print_text::kMarkLegend);
  } catch (const std::exception& e) {
    log.error = e.what();
  }
  return log;
}

}  // namespace sv
