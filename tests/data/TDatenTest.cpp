/*
 * Exercises the measurement record TDaten from its defaults through appending, saving and loading
 * to use by two threads. Value and Block make records whose fields derive from their arguments, so
 * a test can predict what must come back. ReadAll and WriteAll reach the files past the record,
 * which lets tests compare saved bytes at literal offsets and load damaged ones. The expected
 * numbers tie the tests to the version 9 layout: 8016 bytes of header, then blocks of 180, values
 * of 44, events of 112 and an end marker of 8.
 */
#include "data/TDaten.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <thread>

#include "data/FileAccess.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

// LeqK lies 1 dB and Peak 20 dB above the given level, so the three levels of a value differ and a
// swap shows. The clip count repeats the id.
TSaveIT5 Value(int id, double leq, TDateTime t = 45000.0) {
  TSaveIT5 v;
  v.id = id;
  v.TimeStamp = t;
  v.Leq = leq;
  v.LeqK = leq + 1;
  v.Peak = leq + 20;
  v.ClipCount = id;
  return v;
}

// Blocks are half an hour long and follow one another, a day being 1.0 and half an hour 1/48. The
// many decimals of leq would expose a loss of precision in the stored extended format.
TBlockDaten5 Block(int id) {
  TBlockDaten5 b;
  b.id = id;
  b.dBCMax = 120.0 + id;
  b.leq = 95.123456789 + id;
  b.start = 45000.0 + id / 48.0;
  b.ende = b.start + 1 / 48.0;
  b.remark.SetUtf8("---");
  return b;
}

// Gives an empty vector when reading fails, so callers have to check the size or compare with
// known content before they index into it.
std::vector<std::uint8_t> ReadAll(const std::filesystem::path& p) {
  auto r = ReadWholeFile(p, 1 << 30);
  return r.ok() ? r.value() : std::vector<std::uint8_t>{};
}

void WriteAll(const std::filesystem::path& p, const std::vector<std::uint8_t>& b) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Gives the tests a temporary folder and English as the language. SetUp runs before each test, so
// one that switches to German does not affect the next.
class TDatenTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCurrentLanguage(kLangEnglish); }
  test::TempDir dir;
};

TEST_F(TDatenTest, InitValuesDefaultsAndKeptFields) {
  TDaten d;
  TsaveItHeader9 h = d.GetHeader();
  EXPECT_EQ(h.Version, 9);
  EXPECT_EQ(h.Soundkarte.Utf8(), "---");
  EXPECT_EQ(h.GEWICHTUNG, 1);
  EXPECT_EQ(h.LIMITLEQ, 99);
  EXPECT_EQ(h.LIMITPEAK, 134);
  EXPECT_EQ(h.WARNPEAK, 128);
  EXPECT_EQ(h.WARNLEQ, 94);
  EXPECT_EQ(h.KALTIMEVOR, -1.0);
  EXPECT_EQ(h.CalTimeVMic, -1.0);
  EXPECT_EQ(h.KALTEXT1.Utf8(), "Not done");
  EXPECT_EQ(h.KORRTYP, -1);
  EXPECT_EQ(h.MAXVAL, 100.0);
  EXPECT_EQ(h.GRANGE, 1892);
  EXPECT_EQ(h.GTOP, 140);
  EXPECT_EQ(h.DAUERLEQ, 1800);
  EXPECT_EQ(h.PEAKWERTE, 1680);
  EXPECT_EQ(h.SVVERSION, CurrentSvVersion());

  // Sets a mix of fields that InitValues keeps and fields that it resets, to pin down which belong
  // to which group.
  d.SetCalArt(1);
  d.SetPAText("pa7", 6);
  d.SetPAText("pa1", 0);
  d.SetNKS(2);
  d.SetVorschrift("DIN 15905-5");
  d.SetLEQmax(99.0, 45000.5);
  d.SetMaxLEQ(105);
  d.AddWert(Value(1, 90));
  d.InitValues();
  h = d.GetHeader();
  EXPECT_EQ(h.KALART, 1);
  EXPECT_EQ(h.PA[6].Utf8(), "pa7");
  EXPECT_EQ(h.PA[0].Utf8(), "");
  EXPECT_EQ(h.NachKomma, 2);
  EXPECT_EQ(h.Verordnung.Utf8(), "DIN 15905-5");
  EXPECT_EQ(h.LEQMaxVal, 0.0);
  // Only the time of the maximum survives. Its level, checked just above, goes back to zero.
  EXPECT_EQ(h.LEQMaxTime, 45000.5);
  EXPECT_EQ(h.LIMITLEQ, 99);
  EXPECT_EQ(d.GetWerteAnzahl(), 0);

  // The default texts are chosen when the record is created, so the language must be set before
  // that.
  SetCurrentLanguage(kLangGerman);
  TDaten g;
  EXPECT_EQ(g.GetCalText(0), "Nicht durchgeführt");
}

TEST_F(TDatenTest, SaveWritesTheDocumentedSizeAndRoundTripsByteExact) {
  TDaten d;
  // Plausible calibration times: a fresh record's -1 would be replaced by
  // the validation after loading.
  d.SetCalTimeVor(45000.2);
  d.SetCalTimeNach(45000.3);
  d.SetCalValVor(120.5);
  d.SetVeranstaltung("Open Air Ä");
  d.SetStartTime(45000.25);
  for (int i = 1; i <= 3; ++i) d.AddBlock(Block(i));
  for (int i = 1; i <= 10; ++i) d.AddWert(Value(i, 80 + i, 45000.25 + i / 1440.0));
  d.AddSms("first");
  d.AddSms("second");
  const auto file = dir / "m.svm";
  ASSERT_TRUE(d.SaveToFile(file));
  const auto bytes = ReadAll(file);
  // 8016 + 3 * 180 + 10 * 44 + 2 * 112 + 8 = 9228.
  ASSERT_EQ(bytes.size(), 9228u);
  std::int64_t dataSize = 0;
  for (int i = 7; i >= 0; --i) dataSize = (dataSize << 8) | bytes[4 + i];
  // The stored size leaves out the two event records: 9228 - 224 = 9004.
  EXPECT_EQ(dataSize, 9004);
  EXPECT_EQ(bytes[7160], 10);  // NumWerte
  EXPECT_EQ(bytes[7156], 3);   // NumBlock
  EXPECT_EQ(bytes[8004], 2);   // NumSMS
  // End marker 255 as Int64.
  const std::uint8_t marker[8] = {0xFF, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes.data() + 9220, marker, 8), 0);
  // First block right after the header, first value after the blocks.
  EXPECT_EQ(bytes[8016], 1);
  // Three blocks of 180 bytes lie between the header and the first value.
  EXPECT_EQ(bytes[8016 + 540], 1);
  // No temporary file is left behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  // Only the target itself may remain, so a leftover working file would raise the count to 2.
  EXPECT_EQ(entries, 1);

  TDaten back;
  ASSERT_TRUE(back.LoadFromFile(file, false));
  EXPECT_TRUE(back.Loaded());
  EXPECT_EQ(back.GetWerteAnzahl(), 10);
  EXPECT_EQ(back.GetNumBlocks(), 3);
  EXPECT_EQ(back.GetSmsCount(), 2);
  EXPECT_EQ(back.GetVeranstaltung(), "Open Air Ä");
  EXPECT_EQ(back.GetBlock(2).leq, Block(3).leq);
  EXPECT_TRUE(back.GetWert(9) == d.GetWert(9));
  const auto file2 = dir / "m2.svm";
  ASSERT_TRUE(back.SaveToFile(file2));
  const auto again = ReadAll(file2);
  ASSERT_EQ(again.size(), bytes.size());
  // Compared byte by byte rather than as whole vectors, so that a failure names the offset of the
  // first difference.
  for (std::size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(again[i], bytes[i]) << "offset " << i;
}

TEST_F(TDatenTest, SaveReplacesOnlyWhenComplete) {
  TDaten d;
  d.AddWert(Value(1, 90));
  const auto file = dir / "keep.svm";
  ASSERT_TRUE(d.SaveToFile(file));
  const auto before = ReadAll(file);
  // A read-only target is not written; its content stays.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  // Makes the record differ from the file, so an unwanted write would change the content compared
  // below.
  d.AddWert(Value(2, 91));
  EXPECT_FALSE(d.SaveToFile(file));
  EXPECT_EQ(ReadAll(file), before);
  // A folder that does not exist: false, nothing created.
  EXPECT_FALSE(d.SaveToFile(dir / "missing" / "x.svm"));
}

TEST_F(TDatenTest, AddWertSubstitutesLowLevelsFromThePreviousValue) {
  TDaten d;
  // The return value is the index of the new value, counted from 0, or -1 when it is refused.
  EXPECT_EQ(d.AddWert(Value(1, 1.9)), 0);
  // With no earlier value to copy from, even a level below 2.0 stays as it is.
  EXPECT_EQ(d.GetWert(0).Leq, 1.9);  // first value unchanged
  TDaten e;
  e.AddWert(Value(1, 85.0));
  TSaveIT5 low = Value(2, 1.9);
  // NaN counts as too low just as 1.9 does. Both levels are replaced by their counterparts in the
  // previous value, 86.0 and 85.0.
  low.LeqK = std::nan("");
  low.Peak = 2.0;
  EXPECT_EQ(e.AddWert(low), 1);
  const TSaveIT5 s = e.GetWert(1);
  EXPECT_EQ(s.Leq, 85.0);
  EXPECT_EQ(s.LeqK, 86.0);
  EXPECT_EQ(s.Peak, 2.0);  // not below 2.0

  // Negative ids: AddWert leaves the dirty flag, AddBlock sets it.
  TDaten f;
  // Starting a measurement leaves the dirty flag clear, which makes the later change attributable
  // to a single call.
  f.StartMessung(dir.path());
  EXPECT_FALSE(f.IsDirty());
  EXPECT_EQ(f.AddWert(Value(-1, 90)), -1);
  EXPECT_FALSE(f.IsDirty());
  EXPECT_EQ(f.GetWerteAnzahl(), 0);
  EXPECT_EQ(f.AddBlock(Block(-1)), -1);
  // The refused block marks the record as changed although nothing was stored, unlike the refused
  // value above.
  EXPECT_TRUE(f.IsDirty());
  EXPECT_EQ(f.GetNumBlocks(), 0);
}

TEST_F(TDatenTest, OutOfRangeReads) {
  TDaten d;
  // An index out of range yields a marked record with id -1 instead of an error, so callers have
  // to look at the id.
  const TSaveIT5 w = d.GetWert(3);
  EXPECT_EQ(w.id, -1);
  EXPECT_EQ(w.TimeStamp, -1.0);
  EXPECT_EQ(w.Leq, 0.0);
  // Filled beforehand to show that this form of GetBlock leaves its argument alone when the index
  // does not exist.
  TBlockDaten5 b = Block(7);
  d.GetBlock(0, b);
  EXPECT_EQ(b.id, 7);  // untouched
  EXPECT_EQ(d.GetSms(-4).meldung.Utf8(), "Invalid Id: -4");
}

TEST_F(TDatenTest, InvalidLineTextsAndOverflowLines) {
  TDaten d;
  EXPECT_EQ(d.GetHinweisText(25), "Ungültige TextID Hinweise: 25");
  // Writing past the end lands in the last line, 24, while reading at 25 gives the error text.
  d.SetHinweisText("last", 25);
  EXPECT_EQ(d.GetHinweisText(24), "last");
  // A negative index is redirected to the last line too, here 7.
  d.SetPAText("pa", -1);
  EXPECT_EQ(d.GetPAText(7), "pa");
  EXPECT_EQ(d.GetPAText(8), "Ungültige TextID PA: 8");
  EXPECT_EQ(d.GetLocationText(2), "Ungültige TextID Location: 2");
  EXPECT_EQ(d.GetCalText(2), "Ungültige TextID Kalibrierung: 2");
  EXPECT_EQ(d.GetLimitText(3), "Ungültige TextID Limit: 3");
  EXPECT_EQ(d.GetKorrImText(4), "Ungültige TextID Korrektur: 4");
  EXPECT_EQ(d.GetKorrEText(-1), "Ungültige TextID Ersatzort: -1");
  EXPECT_EQ(d.GetKorrCalcText(4), "Ungültige TextID Korr Berechnung: 4");
  d.SetLimitText("x", 3);  // ignored
  EXPECT_EQ(d.GetLimitText(2), "");
  // Texts are cut to the field's capacity in characters.
  d.SetPLZ("1234567890");
  EXPECT_EQ(d.GetPLZ(), "123456");
  d.SetVeranstaltung(std::string(120, 0x41));
  EXPECT_EQ(d.GetVeranstaltung().size(), 100u);
}

TEST_F(TDatenTest, DerivedValues) {
  TDaten d;
  d.SetMaxLEQ(99);
  // The limit is raised by half a unit of the last displayed digit: 99 + 0.5 without decimals, 99
  // + 0.05 with one and 99 + 0.005 with two.
  const double expect[] = {99.5, 99.05, 99.005};
  for (int nks = 0; nks < 3; ++nks) {
    d.SetNKS(nks);
    EXPECT_DOUBLE_EQ(d.GetRealLeqLimit(), expect[nks]);
  }
  // The result tells whether the setting changed. The loop above ended with 2, so setting 2 again
  // gives false.
  EXPECT_FALSE(d.SetNKS(2));
  EXPECT_TRUE(d.SetNKS(0));

  // -200 stands for "no difference available" as long as the calibrations have not been entered.
  EXPECT_EQ(d.GetCalDif(), -200.0);
  d.SetCalTimeVor(45000.0);
  d.SetCalValVor(120.0);
  d.SetCalTimeNach(45000.5);
  d.SetCalValNach(119.5);
  // The value before minus the value after: 120.0 - 119.5.
  EXPECT_EQ(d.GetCalDif(), 0.5);
  EXPECT_EQ(d.GetCalTimeAktuell(), 45000.5);
  EXPECT_EQ(d.GetCalValAktuell(), 119.5);
  d.SetCalTimeNach(45000.0);
  EXPECT_EQ(d.GetCalValAktuell(), 120.0);  // equal times: the value before

  EXPECT_EQ(d.GetVMicCalVal(), 130.0);
  d.SetKorrLEQ(std::nan(""));
  // NaN is not kept but comes back as the marker -333.
  EXPECT_EQ(d.GetKorrLEQ(), -333.0);

  // The measuring time depends on the sign of this duration and on the stored setting. With -3600
  // seconds, 99 yields the full 60 minutes and 45 yields 45, while a positive duration yields 0.
  d.SetLEQDauer(-3600);
  d.SetMessDauer(99);
  EXPECT_EQ(d.GetMessDauer(), 60);
  d.SetMessDauer(45);
  EXPECT_EQ(d.GetMessDauer(), 45);
  d.SetLEQDauer(1800);
  EXPECT_EQ(d.GetMessDauer(), 0);
  EXPECT_TRUE(d.GetIsInterval());

  d.SetStartTime(45000.0);
  // 1440 minutes make a day, so this is 90.5 minutes after the start, reported as 90.
  d.SetStopTime(45000.0 + 90.5 / 1440.0);
  EXPECT_EQ(d.GetDauerInMinuten(), 90);
  d.SetStopTime(0.0);
  EXPECT_EQ(d.GetDauerInMinuten(), -1);
  d.AddWert(Value(1, 90, 45000.7));
  // With the stop time at zero, the time stamp of the last value takes its place.
  EXPECT_EQ(d.GetStopTime(), 45000.7);

  d.SetCFilter(1);
  d.SetLeqFilter(0);
  d.SetPeakWerte(2);
  EXPECT_EQ(d.GetPeakLabel(), "LCpeak");
  // The 30 minutes come from the 1800 seconds set above, and the positive duration adds the word
  // for a fixed interval.
  EXPECT_EQ(d.GetLEQLabel(kLangEnglish), "LAeq30min (Fixed)");
  EXPECT_EQ(d.GetLEQKurzLabel(kLangEnglish), "LAeq10s");
  EXPECT_EQ(d.GetLeqDbLabel(), "dB(A)");
  EXPECT_EQ(d.GetCDBLabel(), "dB(C)");

  // Bit fields.
  d.SetGraRange(80);
  // The lower bits hold the range and 0x700 the three show flags. Setting the range must leave the
  // flags alone.
  EXPECT_EQ(d.GetHeader().GRANGE, 0x700 | 80);
  d.SetShowLeqK(false);
  bool a, b, c;
  d.GetFlags(a, b, c);
  EXPECT_TRUE(a);
  EXPECT_FALSE(b);
  EXPECT_TRUE(c);
  // The first flag is worth 1 and the third 4, so this pair gives 5.
  EXPECT_EQ(TDaten::FlagsToByte(true, false, true), 5);
  d.SetForceProt(1, 0, 1);
  EXPECT_TRUE(d.ForceProtLeq());
  EXPECT_FALSE(d.ForceProtLeqK());
  EXPECT_TRUE(d.ForceProtPeak());
}

TEST_F(TDatenTest, DirtyFlag) {
  TDaten d;
  d.StartMessung(dir.path());
  EXPECT_FALSE(d.IsDirty());
  d.SetMaxLEQ(100);  // not a dirty setter
  EXPECT_FALSE(d.IsDirty());
  // Stands for the setters that do mark the record as changed, in contrast to SetMaxLEQ above.
  d.SetLEQ120(96.0);
  EXPECT_TRUE(d.IsDirty());
}

TEST_F(TDatenTest, GetValueAtTime) {
  TDaten d;
  d.SetDrawInterval(60);
  const TDateTime t0 = 45000.0;
  // Value i is stamped i minutes after t0, so the reference time, which is that of the first
  // value, lies one minute after t0.
  for (int i = 1; i <= 5; ++i) d.AddWert(Value(i, 80 + i, t0 + i * 60 / 86400.0));
  EXPECT_NEAR(d.GetRefTime(), t0 + 60 / 86400.0, 1e-9);
  TSaveIT5 w;
  // The index is the distance from the reference time in intervals: (180 - 60) / 60 = 2, which is
  // the third value.
  ASSERT_TRUE(d.GetValueAtTime(w, t0 + 180 / 86400.0));
  EXPECT_EQ(w.id, 3);
  ASSERT_TRUE(d.GetValueAtTime(w, t0 + 209 / 86400.0));  // 2.48 intervals: 2 -> value 3
  EXPECT_EQ(w.id, 3);
  // Before the reference time, or no interval: false with zero levels.
  w = Value(9, 90);
  EXPECT_FALSE(d.GetValueAtTime(w, t0));
  EXPECT_EQ(w.Leq, 0.0);
  EXPECT_EQ(w.TimeStamp, 0.0);
  // Index equal to the count yields the out-of-range record.
  EXPECT_FALSE(d.GetValueAtTime(w, t0 + 360 / 86400.0));
  d.SetDrawInterval(0);
  w = Value(9, 90);
  EXPECT_FALSE(d.GetValueAtTime(w, t0 + 180 / 86400.0));
  EXPECT_EQ(w.Peak, 0.0);
}

TEST_F(TDatenTest, ValidateHeaderReplacesImplausibleSettings) {
  // One field is spoilt by set and judged by check. Both are plain function pointers, so the
  // lambdas cannot capture anything.
  struct Case {
    const char* name;
    void (*set)(TsaveItHeader9&);
    bool (*check)(const TsaveItHeader9&);
  };
  // The replacements are not the defaults of a fresh record: WARNPEAK becomes 130 instead of 128,
  // and LIMITLEQ 100 instead of 99. For GRANGE only the range is corrected, 50 to 100, and the
  // bits 0x300 stay. Small negative durations such as -2 and -60 pass, while a positive 30 does
  // not.
  const Case cases[] = {
      {"WARNPEAK", [](TsaveItHeader9& h) { h.WARNPEAK = 200; },
       [](const TsaveItHeader9& h) { return h.WARNPEAK == 130; }},
      {"WARNLEQ", [](TsaveItHeader9& h) { h.WARNLEQ = 59; },
       [](const TsaveItHeader9& h) { return h.WARNLEQ == 95; }},
      {"LIMITLEQ", [](TsaveItHeader9& h) { h.LIMITLEQ = 151; },
       [](const TsaveItHeader9& h) { return h.LIMITLEQ == 100; }},
      {"LIMITPEAK", [](TsaveItHeader9& h) { h.LIMITPEAK = 0; },
       [](const TsaveItHeader9& h) { return h.LIMITPEAK == 135; }},
      {"GTOP", [](TsaveItHeader9& h) { h.GTOP = 161; },
       [](const TsaveItHeader9& h) { return h.GTOP == 120; }},
      {"GRANGE", [](TsaveItHeader9& h) { h.GRANGE = 0x300 | 50; },
       [](const TsaveItHeader9& h) { return h.GRANGE == (0x300 | 100); }},
      {"PEAKWERTE", [](TsaveItHeader9& h) { h.PEAKWERTE = 48001; },
       [](const TsaveItHeader9& h) { return h.PEAKWERTE == 1680; }},
      {"DAUERLEQ 30", [](TsaveItHeader9& h) { h.DAUERLEQ = 30; },
       [](const TsaveItHeader9& h) { return h.DAUERLEQ == 1800; }},
      {"DAUERLEQ -2", [](TsaveItHeader9& h) { h.DAUERLEQ = -2; },
       [](const TsaveItHeader9& h) { return h.DAUERLEQ == -2; }},
      {"DAUERLEQ -60", [](TsaveItHeader9& h) { h.DAUERLEQ = -60; },
       [](const TsaveItHeader9& h) { return h.DAUERLEQ == -60; }},
      {"DAUERLEQKURZ", [](TsaveItHeader9& h) { h.DAUERLEQKURZ = 1; },
       [](const TsaveItHeader9& h) { return h.DAUERLEQKURZ == 10; }},
      {"KALTIMEVOR",
       [](TsaveItHeader9& h) {
         // The time is implausible but the value is not. Both are cleared, since a calibration is
         // kept or dropped as a pair.
         h.KALTIMEVOR = 1.0;
         h.kalValVor = 120;
       },
       [](const TsaveItHeader9& h) { return h.KALTIMEVOR == 0 && h.kalValVor == 0; }},
      {"kalValNach",
       [](TsaveItHeader9& h) {
         h.KALTIMENACH = 45000;
         // The reverse of the case before: a plausible time goes because its value is not finite.
         h.kalValNach = INFINITY;
       },
       [](const TsaveItHeader9& h) { return h.KALTIMENACH == 0 && h.kalValNach == 0; }},
      {"valid calibration",
       [](TsaveItHeader9& h) {
         h.KALTIMENACH = 45000;
         h.kalValNach = 119;
       },
       [](const TsaveItHeader9& h) { return h.KALTIMENACH == 45000 && h.kalValNach == 119; }},
  };
  for (const auto& c : cases) {
    // Through a file (validation after loading) and through SetDaten.
    TDaten src;
    TsaveItHeader9 h = src.GetHeader();
    c.set(h);
    TDaten viaHeader(h);
    const auto file = dir / "v.svm";
    ASSERT_TRUE(viaHeader.SaveToFile(file));
    TDaten loaded;
    ASSERT_TRUE(loaded.LoadFromFile(file, false));
    EXPECT_TRUE(c.check(loaded.GetHeader())) << c.name;
    TDaten target;
    // Copying a record must correct the settings the same way as loading a file does.
    target.SetDaten(viaHeader);
    EXPECT_TRUE(c.check(target.GetHeader())) << c.name;
  }
}

TEST_F(TDatenTest, MissingShowBitsAreSwitchedOnWhenLoading) {
  TDaten src;
  TsaveItHeader9 h = src.GetHeader();
  // The range alone, with none of the three show bits. Loading adds 0x700, and 1792 + 100 = 1892.
  // A number with some of the bits set, such as the 0x300 in the validation test, is left as it
  // is.
  h.GRANGE = 100;
  TDaten d(h);
  const auto file = dir / "g.svm";
  ASSERT_TRUE(d.SaveToFile(file));
  TDaten back;
  ASSERT_TRUE(back.LoadFromFile(file, true));
  EXPECT_EQ(back.GetHeader().GRANGE, 1892);
  EXPECT_EQ(back.status(), 1);
}

TEST_F(TDatenTest, HeaderOnlyLoadKeepsCountsAndEmptiesValues) {
  TDaten d;
  for (int i = 1; i <= 4; ++i) d.AddWert(Value(i, 90));
  const auto file = dir / "h.svm";
  ASSERT_TRUE(d.SaveToFile(file));
  TDaten back;
  back.AddBlock(Block(1));
  ASSERT_TRUE(back.LoadFromFile(file, true));
  EXPECT_TRUE(back.noData());
  EXPECT_EQ(back.GetWerteAnzahl(), 4);  // the count describes the file
  // After a header-only load the count must not be used as a bound for reading values, because the
  // array behind it is empty.
  EXPECT_EQ(back.GetWert(0).id, -1);    // but no value is held
}

TEST_F(TDatenTest, InvalidVersionAsksWhetherToReset) {
  // Long enough to hold a whole header, so the version number is what makes the load fail, not the
  // length.
  std::vector<std::uint8_t> bytes(9000, 0);
  bytes[0] = 6;
  const auto file = dir / "v6.svm";
  WriteAll(file, bytes);
  for (Answer a : {Answer::Yes, Answer::No}) {
    ScriptedNotices notices;
    notices.QueueAnswer(a);
    TDaten d;
    d.SetNotices(&notices);
    d.SetMaxLEQ(120);
    // Yes turns the unknown file into a successful load of an empty default record, while No
    // reports the failure.
    EXPECT_EQ(d.LoadFromFile(file, false).ok(), a == Answer::Yes);
    EXPECT_EQ(d.GetMaxLEQ(), 99);  // reset to the defaults either way
    const auto log = notices.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].caption, "v6.svm");
    EXPECT_EQ(log[0].text, GetLangText(784, kLangEnglish));
  }
  // Header only: no question.
  ScriptedNotices notices;
  TDaten d;
  d.SetNotices(&notices);
  EXPECT_FALSE(d.LoadFromFile(file, true));
  EXPECT_TRUE(notices.Log().empty());
  // Missing file.
  EXPECT_FALSE(d.LoadFromFile(dir / "none.svm", false));
  // A missing file leaves the record without data, in contrast to 1 for a header and 2 for a
  // complete record.
  EXPECT_EQ(d.status(), 0);
}

TEST_F(TDatenTest, HostileFilesAreRejectedWithoutLargeAllocations) {
  TDaten good;
  for (int i = 1; i <= 3; ++i) good.AddWert(Value(i, 90));
  good.AddBlock(Block(1));
  good.AddSms("x");
  const auto bytes = good.SaveToBytes();
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
  };
  std::vector<Case> cases;
  // 2^31 - 1 values claimed by a file of 10 kB.
  auto huge = bytes;
  // Padded so that the file is longer than a real one and only the claimed count is wrong. Values
  // of 44 bytes would need more than 90 GB, so the count has to be checked before memory is
  // reserved.
  huge.resize(10000);
  huge[7160] = 0xFF;
  huge[7161] = 0xFF;
  huge[7162] = 0xFF;
  huge[7163] = 0x7F;
  cases.push_back({"huge count", huge});
  auto negative = bytes;
  // Four bytes of 0xFF make the block count -1, which would become a huge size if it were
  // converted to unsigned first.
  negative[7156] = 0xFF;
  negative[7157] = 0xFF;
  negative[7158] = 0xFF;
  negative[7159] = 0xFF;
  cases.push_back({"negative count", negative});
  // Removes the end marker of 8 bytes and 52 bytes of the only event record, leaving the blocks
  // and values complete.
  cases.push_back(
      {"truncated records", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 60)});
  cases.push_back(
      {"truncated header", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 5000)});
  // Too short even for the four-byte version number.
  cases.push_back({"three bytes", std::vector<std::uint8_t>{9, 0, 0}});
  cases.push_back({"empty", {}});
  auto v8 = bytes;
  v8[0] = 8;
  // Changes the top byte of the value count, which has the same offset in version 8, so the
  // conversion of old files meets the same claim.
  v8[7163] = 0x40;  // 2^30 values in version 8
  cases.push_back({"old version huge count", v8});
  for (const auto& c : cases) {
    const auto file = dir / "bad.svm";
    WriteAll(file, c.data);
    TDaten d;
    const bool ok = d.LoadFromFile(file, false).ok();  // no notices: questions answer No
    EXPECT_FALSE(ok) << c.name;
    // The count may still be the one from the header, so the check that no value is held follows
    // separately.
    EXPECT_LE(d.GetWerteAnzahl(), 3) << c.name;
    EXPECT_EQ(d.GetWert(0).id, -1) << c.name;
  }
}

TEST_F(TDatenTest, CopyToAndCreateFromHeader) {
  TDaten d;
  d.SetVeranstaltung("Fest");
  d.AddWert(Value(1, 80));
  d.AddWert(Value(2, 81));
  d.AddBlock(Block(1));
  d.AddSms("e");
  TDaten t;
  // The target starts with a value of its own, which the copy must replace and not append to.
  t.AddWert(Value(1, 70));
  d.CopyTo(t);
  EXPECT_TRUE(t.Loaded());
  EXPECT_EQ(t.GetWerteAnzahl(), 2);
  EXPECT_EQ(t.GetNumBlocks(), 1);
  EXPECT_EQ(t.GetSmsCount(), 1);
  EXPECT_EQ(t.GetVeranstaltung(), "Fest");
  // Comparing the saved bytes covers the header and every record at once, including fields not
  // checked one by one above.
  EXPECT_TRUE(t.SaveToBytes() == d.SaveToBytes());

  TDaten h(d.GetHeader());
  EXPECT_EQ(h.status(), 1);
  // The header copied in speaks of two values, but a record made from a header alone reports none.
  EXPECT_EQ(h.GetWerteAnzahl(), 0);
  EXPECT_EQ(h.GetVeranstaltung(), "Fest");
}

TEST_F(TDatenTest, WriterMayReadAndReadersRunTogether) {
  // Nested calls on one thread, released in reverse order. A lock that did not recognise its own
  // writer would hang here instead of failing an expectation.
  DataSync s;
  s.BeginWrite();
  s.BeginRead();  // the writer reads again without blocking
  s.BeginWrite();
  s.EndWrite();
  s.EndRead();
  s.EndWrite();

  TDaten d;
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      // The count and the value are read under separate locks. This works because the writer only
      // appends, so an index seen once stays valid.
      const int n = d.GetWerteAnzahl();
      if (n > 0) {
        EXPECT_GE(d.GetWert(n - 1).id, 1);
      }
    }
  });
  for (int i = 1; i <= 2000; ++i) d.AddWert(Value(i, 90));
  // The reader loops until it sees this flag, so it must be set before the join, or the test would
  // not end.
  stop = true;
  reader.join();
  EXPECT_EQ(d.GetWerteAnzahl(), 2000);
}

}  // namespace
}  // namespace sv
