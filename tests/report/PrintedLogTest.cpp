#include "report/PrintedLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "data/TDaten.h"
#include "platform/ProgramVersion.h"
#include "report/PrintChoices.h"
#include "tests/report/ReportFixtures.h"
#include "texts/LangText.h"

namespace sv {
namespace {

std::string T(int entry) {
  return GetLangText(entry, kLangEnglish);
}

// The DIN run, its peak required as the DIN preset has it; `change`
// adjusts it before it is loaded.
std::unique_ptr<TDaten> Record(const std::function<void(TDaten&)>& change = {}) {
  TDaten d;
  test::FillDinRecord(d);
  d.SetForceProt(1, 2, 1);
  d.SetVMicCalTime(test::At(2026, 5, 16, 17, 0, 5));
  d.SetLeqFull(97.1);
  if (change) change(d);
  auto loaded = std::make_unique<TDaten>();
  d.CopyTo(*loaded);
  return loaded;
}

PrintChoices AllPrinted(const TDaten& d) {
  PrintChoices c = DefaultPrintChoices(d, kLangEnglish);
  c.logQuantities = {true, true, true};
  c.leq120 = true;
  c.leqFull = true;
  return c;
}

PrintedLog Build(const TDaten& d, const PrintChoices& c) {
  return TAuswertung(kLangEnglish, FormatSettings::English()).BuildPrintedLog(&d, c);
}
PrintedLog Build(const TDaten& d) {
  return Build(d, AllPrinted(d));
}

// The value of the pair labelled `label` in the log's sections, or
// "<none>".
std::string Value(const PrintedLog& log, const std::string& label) {
  for (const PrintedSection& s : log.sections)
    for (const PrintedItem& i : s.items)
      if (i.kind == PrintedItem::Kind::Pair && i.label == label) return i.value;
  return "<none>";
}

bool HasSentence(const PrintedLog& log, const std::string& text) {
  for (const PrintedSection& s : log.sections)
    for (const PrintedItem& i : s.items)
      if (i.kind == PrintedItem::Kind::Sentence && i.value == text) return true;
  return false;
}

std::vector<std::string> Labels(const std::vector<PrintedItem>& items) {
  std::vector<std::string> out;
  for (const PrintedItem& i : items) out.push_back(i.label);
  return out;
}

// The event and measurement data in the printed wording: labels as the
// table has them, texts of several lines as one value, "---" for nothing.
TEST(PrintedLog, DataInThePrintedWording) {
  const struct {
    const char* what;
    std::function<void(TDaten&)> change;
    int label;
    std::string value;
  } cases[] = {
      {"location as one value", {}, 648, "Stadthalle Köln Großer Saal\nHauptstraße 12, 50667 Köln"},
      {"no location",
       [](TDaten& d) {
         for (int i = 0; i < 2; ++i) d.SetLocationText("", i);
         d.SetAdresse("");
         d.SetPLZ("");
         d.SetORT("");
       },
       648, "---"},
      {"event name", {}, 646, "Rock am Ring Nachlese"},
      {"event name of one character", [](TDaten& d) { d.SetVeranstaltung("ä"); }, 646, "---"},
      {"signatory of one character", [](TDaten& d) { d.SetUnterzeichner("J"); }, 655, "---"},
      {"phone", {}, 656, "jana.weber@example.org"},
      {"no phone", [](TDaten& d) { d.SetPAKontakt(""); }, 656, "<none>"},
      {"crew", {}, 749, "FOH-Team Nord"},
      {"no crew", [](TDaten& d) { d.SetPATeam(""); }, 749, "<none>"},
      {"PA lines", {}, 750, "Line-Array L/R, 2x Subwoofer\nDelay-Line ab Reihe 20"},
      {"no PA", [](TDaten& d) { d.SetPAText("", 0), d.SetPAText("", 1); }, 750, "---"},
      {"information, empty lines left out",
       {},
       745,
       "Keine besonderen Vorkommnisse.\nZugabe bis 21:32."},
      {"no information", [](TDaten& d) { d.SetHinweisText("", 0), d.SetHinweisText("", 2); }, 745,
       "---"},
      {"software", {}, 742, T(101) + ", Version: " + MakeVersionString(Record()->GetSVVersion())},
      {"no measuring place at the place of immission", [](TDaten& d) { d.SetKorrArt(2); }, 726,
       "<none>"},
      {"calibration before with its value",
       {},
       736,
       "On: 5/16/2026 at: 19:30:00\nCalibration value 114.20 dB (level at digital full scale)"},
      {"calibration after with its value",
       {},
       738,
       "On: 5/16/2026 at: 21:40:05\nCalibration value 114.00 dB (level at digital full scale)"},
      {"no calibration before", [](TDaten& d) { d.SetCalTimeVor(0); }, 736, "---"},
      {"no calibration after", [](TDaten& d) { d.SetCalTimeNach(0); }, 738, T(739)},
      {"difference", {}, 740, "0.2 dB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Value(Build(*Record(c.change)), T(c.label)), c.value);
  }
  // No label carries the text protocol's colon.
  for (const PrintedSection& s : Build(*Record()).sections)
    for (const PrintedItem& i : s.items) EXPECT_NE(i.label.back(), ':') << i.label;
}

TEST(PrintedLog, CorrectionAndCalibrationSentences) {
  const struct {
    std::function<void(TDaten&)> change;
    std::string correction;
  } cases[] = {
      {{},
       "The factors K1 and K2 were determined on 5/16/2026 at 18:42:11 by comparing two "
       "measurements."},
      {[](TDaten& d) {
         d.SetKorrArt(1);
         d.SetKorrCalcText("K1 = 3.4", 0);
         d.SetKorrCalcText("K2 = 2.3", 2);
       },
       T(729) + "\nK1 = 3.4\nK2 = 2.3"},
      {[](TDaten& d) { d.SetKorrArt(2); }, T(731)},
      {[](TDaten& d) { d.SetKorrArt(3); },
       "The factors had been determined on 5/16/2026 at 18:42:11 using two microphones. The "
       "calibration of the mic used at the relevant location of immission had taken place on "
       "5/16/2026 at 17:00:05."},
      {[](TDaten& d) { d.SetKorrArt(7); }, T(739)},
      {[](TDaten& d) { d.SetKorrTime(0); }, "---"},
      {[](TDaten& d) {
         d.SetKorrArt(2);
         d.SetCopyMode(2);
         d.SetCopyKorFrom("alt.svm");
       },
       T(731) + "\n" + T(727) + "alt.svm"},
  };
  for (const auto& c : cases) EXPECT_EQ(Value(Build(*Record(c.change)), T(728)), c.correction);

  const std::pair<int, int> calibrations[] = {{0, 733}, {1, 734}, {5, 718}};
  for (const auto& [kind, entry] : calibrations) {
    const PrintedLog log = Build(*Record([kind = kind](TDaten& d) { d.SetCalArt(kind); }));
    EXPECT_TRUE(HasSentence(log, T(entry))) << kind;
  }
}

// The summary: what the preset requires with its benchmark, what is only
// printed for information, then the correction factors.
TEST(PrintedLog, SummaryByRequiredAndInformativeQuantities) {
  const std::string leq = LeqWindowLabel(0, 1800, true, kLangEnglish);
  const std::string leqK = LeqWindowLabel(0, 10, false, kLangEnglish);
  const std::string peak = PeakQuantityName(1, 2, kLangEnglish);
  const std::string leq120 = LeqWindowLabel(0, 7200, false, kLangEnglish);
  const std::string full = LeqWindowLabel(0, -2, false, kLangEnglish);
  const struct {
    const char* what;
    std::function<void(TDaten&)> change;
    std::function<void(PrintChoices&)> choose;
    std::vector<std::string> required, informative;
  } cases[] = {
      {"DIN: Leq and peak required", {}, {}, {leq, peak}, {leqK, leq120, full}},
      {"peak only informative",
       [](TDaten& d) { d.SetForceProt(1, 0, 0); },
       {},
       {leq},
       {leqK, peak, leq120, full}},
      {"short Leq required",
       [](TDaten& d) { d.SetForceProt(1, 1, 0); },
       {},
       {leq, leqK},
       {peak, leq120, full}},
      {"peak and extras not chosen",
       {},
       [](PrintChoices& c) {
         c.logQuantities.peak = false;
         c.leq120 = false;
         c.leqFull = false;
       },
       {leq},
       {leqK}},
      {"nothing informative",
       {},
       [](PrintChoices& c) {
         c.logQuantities.leqK = false;
         c.leq120 = false;
         c.leqFull = false;
       },
       {leq, peak},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto record = Record(c.change);
    const TDaten& d = *record;
    PrintChoices choices = AllPrinted(d);
    if (c.choose) c.choose(choices);
    const PrintedSummary s = Build(d, choices).summary;
    EXPECT_EQ(s.title, T(746));
    std::vector<std::string> names;
    for (const PrintedQuantity& q : s.required) names.push_back(q.name);
    EXPECT_EQ(names, c.required);
    EXPECT_EQ(Labels(s.informative), c.informative);
    EXPECT_EQ(s.informativeTitle, c.informative.empty() ? "" : T(831));
    EXPECT_EQ(s.correctionTitle, T(832));
    EXPECT_EQ(Labels(s.corrections), (std::vector<std::string>{T(758), T(759), T(760)}));
  }
  const PrintedSummary s = Build(*Record()).summary;
  ASSERT_EQ(s.required.size(), 2u);
  EXPECT_EQ(s.required[0].benchmark.label, T(753));
  // Every unit after a blank, as the text protocol's block table has it.
  EXPECT_EQ(s.required[0].benchmark.value, "99.0 dB(A)");
  EXPECT_EQ(s.required[0].maximum.label, T(822));
  EXPECT_EQ(s.required[0].maximum.value, "99.8 dB(A), 5/16/2026 9:00:00 PM");
  EXPECT_EQ(s.required[1].benchmark.value, "135.0 dB(C)");
  EXPECT_EQ(s.informative[2].value, "97.1 dB(A)");
  EXPECT_EQ(s.corrections[0].value, "3.4 dB(C)");
  // A whole-measurement Leq that was never measured.
  EXPECT_EQ(Build(*Record([](TDaten& d) { d.SetLeqFull(0); })).summary.informative[2].value, "---");
  EXPECT_EQ(Build(*Record([](TDaten& d) { d.SetKorrPeak(-100); })).summary.corrections[0].value,
            "---");
}

TEST(PrintedLog, IntervalTableForPrintedQuantities) {
  const std::string leqWindow = LeqWindowLabel(0, 1800, false, kLangEnglish);
  const struct {
    const char* what;
    std::function<void(TDaten&)> change;
    std::function<void(PrintChoices&)> choose;
    bool table;
    std::array<std::string, 4> header, continued, firstBlockRow;
  } cases[] = {
      {"both",
       {},
       {},
       true,
       {T(774), T(761), leqWindow, "LCpeak"},
       {T(774), T(761), "LAr", "LCpeak"},
       {"5/16/2026", "00:30:00", "97.5 dB(A)", "128.3 dB(C)"}},
      {"A-weighted peak, Leq only",
       [](TDaten& d) { d.SetCFilter(0); },
       [](PrintChoices& c) { c.logQuantities.peak = false; },
       true,
       {T(774), T(761), leqWindow, ""},
       {T(774), T(761), "LAr", ""},
       {"5/16/2026", "00:30:00", "97.5 dB(A)", ""}},
      {"unweighted peak only",
       [](TDaten& d) { d.SetCFilter(2); },
       [](PrintChoices& c) { c.logQuantities.leq = false; },
       true,
       {T(774), T(761), "", "Lpeak"},
       {T(774), T(761), "", "Lpeak"},
       {"5/16/2026", "00:30:00", "", "128.3 dB"}},
      {"neither",
       {},
       [](PrintChoices& c) { c.logQuantities.leq = c.logQuantities.peak = false; },
       false,
       {},
       {},
       {}},
      {"moving window", [](TDaten& d) { d.SetLEQDauer(-1800); }, {}, false, {}, {}, {}},
      {"whole measurement", [](TDaten& d) { d.SetLEQDauer(0); }, {}, false, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto record = Record(c.change);
    const TDaten& d = *record;
    PrintChoices choices = AllPrinted(d);
    if (c.choose) c.choose(choices);
    const PrintedLog log = Build(d, choices);
    ASSERT_EQ(log.table.has_value(), c.table);
    if (!c.table) continue;
    EXPECT_EQ(log.table->table.header[0], c.header);
    EXPECT_EQ(log.table->continuedHeader, c.continued);
    ASSERT_EQ(log.table->table.blocks.size(), 3u);
    EXPECT_EQ(log.table->table.blocks[0].first, c.firstBlockRow);
  }
  // A run in intervals before its first block: the header alone.
  const PrintedLog early = Build(*Record([](TDaten& d) { d.ClearBlock(); }));
  ASSERT_TRUE(early.table.has_value());
  EXPECT_TRUE(early.table->table.blocks.empty());
  EXPECT_EQ(early.table->table.header[1],
            (std::array<std::string, 4>{T(762), T(763), T(764), T(765)}));
}

TEST(PrintedLog, ClosingLines) {
  const auto record = Record();
  const TDaten& d = *record;
  const struct {
    bool values, graph;
    std::string attachments;
  } cases[] = {
      {false, false, ""},
      {true, false, " " + T(913) + ": " + T(293)},
      {false, true, " " + T(913) + ": " + T(294)},
      {true, true, " " + T(914) + ": " + T(293) + ", " + T(294)},
  };
  for (const auto& c : cases) {
    PrintChoices choices = AllPrinted(d);
    choices.values = c.values;
    choices.graph = c.graph;
    const PrintedLog log = Build(d, choices);
    EXPECT_EQ(log.attachments, c.attachments);
    EXPECT_EQ(log.pageCount, T(912) + ".");
    EXPECT_EQ(log.signatory, T(655) + ": Jana Weber");
    EXPECT_EQ(log.signature, T(767));
  }
  const PrintedLog withEvents = Build(*Record());
  EXPECT_EQ(withEvents.eventsTitle, T(861));
  ASSERT_EQ(withEvents.events.size(), 2u);
  EXPECT_NE(withEvents.events[1].find(": Fall below LCpeak"), std::string::npos);
  EXPECT_TRUE(Build(*Record([](TDaten& d) { d.ClearSms(); })).eventsTitle.empty());
  TDaten notLoaded;
  EXPECT_TRUE(Build(notLoaded, AllPrinted(d)).empty);
}

// The blocks of the DIN run replaced: their Leqs and peaks.
void SetBlocks(TDaten& d, const std::vector<double>& leqs, const std::vector<double>& peaks) {
  d.ClearBlock();
  for (std::size_t i = 0; i < leqs.size(); ++i) {
    TBlockDaten5 b;
    b.id = static_cast<int>(i) + 1;
    b.start = test::At(2026, 5, 16, 20, 0, 0) + static_cast<double>(i) / 48;
    b.ende = b.start + 1.0 / 48;
    b.leq = leqs[i];
    b.dBCMax = peaks[i];
    d.AddBlock(b);
  }
}

// Per required quantity whether its limit was kept, judged on the value as
// printed with the record's decimals (a value printed as the limit keeps
// it), per block where the record has blocks, else on the highest value;
// and the overall verdict for the first page.
TEST(PrintedLog, VerdictsAsTheDisplayJudges) {
  const struct {
    const char* what;
    std::function<void(TDaten&)> change;
    std::vector<std::string> verdicts;  // per required quantity
    std::string overall;
  } cases[] = {
      {"the DIN run: the second block over",
       {},
       {"exceeded (1 of 3 blocks)", "kept"},
       "Overall: exceeded"},
      {"99.04 printed as 99.0 keeps 99",
       [](TDaten& d) {
         SetBlocks(d, {97.4, 99.04, 96.1}, {128, 131, 125});
       },
       {"kept", "kept"},
       "Overall: kept"},
      {"99.05 is 99.0499... and printed as 99.0",
       [](TDaten& d) {
         SetBlocks(d, {99.05, 99.05}, {128, 131});
       },
       {"kept", "kept"},
       "Overall: kept"},
      {"99.06 printed as 99.1 exceeds",
       [](TDaten& d) {
         SetBlocks(d, {99.06, 99.06, 99.0, 12}, {128, 131, 125, 90});
       },
       {"exceeded (2 of 4 blocks)", "kept"},
       "Overall: exceeded"},
      {"no decimals: 99.4 printed as 99",
       [](TDaten& d) {
         d.SetNKS(0);
         SetBlocks(d, {99.4, 99.5}, {128, 131});
       },
       {"exceeded (1 of 2 blocks)", "kept"},
       "Overall: exceeded"},
      {"two decimals: 99.004 printed as 99.00",
       [](TDaten& d) {
         d.SetNKS(2);
         SetBlocks(d, {99.004, 99.006}, {128, 131});
       },
       {"exceeded (1 of 2 blocks)", "kept"},
       "Overall: exceeded"},
      {"a peak over its limit in a block",
       [](TDaten& d) {
         SetBlocks(d, {97, 98, 96}, {128, 135.2, 125});
         d.SetPeakMax(135.2, test::At(2026, 5, 16, 20, 40, 0));
       },
       {"kept", "exceeded (1 of 3 blocks)"},
       "Overall: exceeded"},
      {"a peak over its limit after the last block",
       [](TDaten& d) {
         SetBlocks(d, {97, 98, 96}, {128, 130, 125});
         d.SetPeakMax(136, test::At(2026, 5, 16, 21, 29, 0));
       },
       {"kept", "exceeded"},
       "Overall: exceeded"},
      {"a moving window: the highest Leq",
       [](TDaten& d) { d.SetLEQDauer(-1800); },
       {"exceeded", "kept"},
       "Overall: exceeded"},
      {"no values at all",
       [](TDaten& d) {
         d.ClearBlock();
         d.SetLEQmax(0, 0);
         d.SetPeakMax(0, 0);
       },
       {"not judged", "not judged"},
       "Overall: not judged"},
      {"the short-term Leq required",
       [](TDaten& d) { d.SetForceProt(1, 1, 0); },
       {"exceeded (1 of 3 blocks)", "exceeded"},
       "Overall: exceeded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PrintedLog log = Build(*Record(c.change));
    std::vector<std::string> verdicts;
    for (const PrintedQuantity& q : log.summary.required) {
      EXPECT_EQ(q.verdict.label, T(959));
      EXPECT_EQ(q.exceeded, q.verdict.value.rfind("exceeded", 0) == 0);
      verdicts.push_back(q.verdict.value);
    }
    EXPECT_EQ(verdicts, c.verdicts);
    EXPECT_EQ(log.overall, c.overall);
    EXPECT_EQ(log.overallExceeded, c.overall == "Overall: exceeded");
  }
  // In German, and nothing to judge when the log prints no quantity.
  const auto d = Record();
  const PrintedLog de =
      TAuswertung(kLangGerman, FormatSettings::English()).BuildPrintedLog(d.get(), AllPrinted(*d));
  EXPECT_EQ(de.summary.required[0].verdict.value, "Überschritten (1 von 3 Intervallen)");
  EXPECT_EQ(de.summary.required[1].verdict.value, "Eingehalten");
  EXPECT_EQ(de.overall, "Gesamt: Überschritten");
  PrintChoices none = AllPrinted(*d);
  none.logQuantities = {};
  EXPECT_EQ(Build(*d, none).overall, "");
}

// The marks of the interval table: the cells over their limit, as printed.
TEST(PrintedLog, BlockMarks) {
  const auto d = Record([](TDaten& r) { SetBlocks(r, {99.04, 99.84, 96.1}, {135.2, 131, 135.0}); });
  const PrintedLog log = Build(*d);
  ASSERT_TRUE(log.table);
  ASSERT_EQ(log.table->marks.size(), 3u);
  const bool leq[] = {false, true, false}, peak[] = {true, false, false};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(log.table->marks[i].leq, leq[i]) << i;
    EXPECT_EQ(log.table->marks[i].peak, peak[i]) << i;
  }
  // A column not printed is not marked.
  PrintChoices c = AllPrinted(*d);
  c.logQuantities.peak = false;
  const PrintedLog leqOnly = Build(*d, c);
  for (const PrintedTable::Marks& m : leqOnly.table->marks) EXPECT_FALSE(m.peak);
  EXPECT_EQ(log.markLegend, T(970));
}

// The first page's heading: the weighting with the fixed filters named,
// the sample rate the sound-card line names, the standard; each replaced by
// what is passed in.
TEST(PrintedLog, HeadingAndInputs) {
  auto heading = [](const PrintedLog& log) {
    std::vector<std::string> v;
    for (const PrintedItem& i : log.heading) v.push_back(i.label + "=" + i.value);
    return v;
  };
  const std::string filters = "for the Leq, ";
  EXPECT_EQ(
      heading(Build(*Record())),
      (std::vector<std::string>{
          T(963) + "=A for the Leq, C for the peak; fixed recursive filters designed for 48 kHz",
          T(965) + "=48000 Hz", T(760) + "=DIN 15905-5"}));
  const PrintedLog other = Build(*Record([](TDaten& d) {
    d.SetLeqFilter(1);
    d.SetCFilter(2);
    d.SetSoundCard("USB Audio");
    d.SetVorschrift("");
  }));
  EXPECT_EQ(
      heading(other),
      (std::vector<std::string>{
          T(963) + "=C for the Leq, Z for the peak; fixed recursive filters designed for 48 kHz",
          T(965) + "=---", T(760) + "=---"}));

  const auto d = Record();
  PrintedLogInputs in;
  in.weighting = "A and C, class 1 (IEC 61672-1)";
  in.sampleRate = 44100;
  in.calibratorLevel = 94.0;
  in.calibration = {{PrintedItem::Kind::Sentence, {}, "The drift is within 0.5 dB."}};
  in.signature = {"Signed with key 0xABCD"};
  in.furtherParts = {"Regulations"};
  PrintChoices c = AllPrinted(*d);
  c.values = true;
  c.valueQuantities = {true, true, true};
  const PrintedLog log =
      TAuswertung(kLangEnglish, FormatSettings::English()).BuildPrintedLog(d.get(), c, in);
  EXPECT_EQ(heading(log),
            (std::vector<std::string>{T(963) + "=" + in.weighting, T(965) + "=44100 Hz",
                                      T(760) + "=DIN 15905-5"}));
  EXPECT_EQ(Value(log, T(967)), "94.0 dB");
  // The drift's sentence follows the difference of both calibrations.
  const std::vector<PrintedItem>& items = log.sections[1].items;
  for (std::size_t i = 0; i + 1 < items.size(); ++i) {
    if (items[i].label != T(740)) continue;
    EXPECT_EQ(items[i + 1].value, "The drift is within 0.5 dB.");
  }
  EXPECT_TRUE(HasSentence(log, "The drift is within 0.5 dB."));
  EXPECT_EQ(log.signatureLines, in.signature);
  EXPECT_EQ(log.attachments, " " + T(914) + ": Regulations, " + T(293));
  EXPECT_EQ(Value(Build(*d), T(967)), "<none>");
}

// A unit after its number with a blank, as the printout spells it.
std::string Spaced(std::string s) {
  for (std::size_t at = s.find("dB"); at != std::string::npos; at = s.find("dB", at + 2)) {
    if (at > 0 && s[at - 1] >= '0' && s[at - 1] <= '9') s.insert(at++, " ");
  }
  return s;
}

// The printed log lays out the text protocol's content: every value the
// text protocol gives a label is a value (or a line of one) of the print,
// spelt with a blank before its unit, apart from the software line, which
// the print words differently, and the peak's limit when the preset does
// not require the peak (the print lists that peak for information only).
TEST(PrintedLog, CarriesTheTextProtocolsValues) {
  const std::function<void(TDaten&)> records[] = {
      {},
      [](TDaten& d) { d.SetKorrArt(3); },
      [](TDaten& d) {
        d.SetKorrArt(1);
        d.SetKorrCalcText("K1 = 3.4", 0);
        d.SetCalTimeNach(0);
        d.SetForceProt(1, 0, 0);
      },
  };
  const TAuswertung a(kLangEnglish, FormatSettings::English());
  for (const auto& change : records) {
    const auto record = Record(change);
    const TDaten& d = *record;
    const PrintedLog log = Build(d);
    std::set<std::string> printed;
    auto add = [&](const std::string& v) {
      std::istringstream lines(v);
      for (std::string l; std::getline(lines, l);) printed.insert(l);
    };
    for (const PrintedSection& s : log.sections)
      for (const PrintedItem& i : s.items) add(i.value);
    for (const PrintedQuantity& q : log.summary.required) {
      add(q.benchmark.value);
      add(q.maximum.value);
    }
    for (const PrintedItem& i : log.summary.informative) add(i.value);
    for (const PrintedItem& i : log.summary.corrections) add(i.value);
    const Protocol text = a.BuildProtokoll(&d);
    for (const ProtocolSection& s : text.sections) {
      for (const ProtocolRow& r : s.rows) {
        if (r.kind != ProtocolRow::Kind::Label || r.value.empty()) continue;
        if (r.label == T(742) + ":") continue;
        if (r.label == PeakQuantityName(1, 2, kLangEnglish) && !d.ForceProtPeak()) continue;
        EXPECT_TRUE(printed.count(Spaced(r.value))) << r.label << " " << r.value;
      }
    }
  }
}

}  // namespace
}  // namespace sv
