// Files of every older version, built field by field from the layout
// descriptions, load into the documented current values.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "data/FileAccess.h"
#include "data/TDaten.h"
#include "tests/data/ByteBuilder.h"
#include "tests/data/OldVersionFiles.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

using test::ByteBuilder;

using test::Block;
using test::File;
using test::Header;
using test::OldFile;
using test::Value;

// Runs its tests once per old version, with the version as the parameter and a temporary folder of
// its own for the files.
class OldVersions : public ::testing::TestWithParam<int> {
 protected:
  // Some converted fields and the notices hold translated texts, so the language is fixed before a
  // record is created.
  void SetUp() override { SetCurrentLanguage(kLangEnglish); }
  std::filesystem::path Write(const OldFile& f) {
    const auto p = dir / ("v" + std::to_string(f.version) + ".svm");
    const auto bytes = File(f);
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // anyone loads it.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  // A record holding distinct values in the fields a conversion keeps.
  void Prepare(TDaten& d) {
    d.SetCalArt(7);
    d.SetPAText("prior pa7", 6);
    d.SetPAText("prior pa8", 7);
    d.SetVorschrift("prior regulation");
    d.SetLEQ120(11.0);
    d.SetKorrFlat(0.25);
    d.SetForceProt(1, 0, 0);
    d.SetCFilter(2);
    d.SetLeqFilter(1);
  }
  test::TempDir dir;
};

TEST_P(OldVersions, HeaderSizesMatchTheLayoutTable) {
  const int v = GetParam();
  // Indexed by version. The zeros at 0, 1 and 6 only fill gaps, as the suite does not run with
  // those versions.
  const std::size_t expect[] = {0, 0, 5292, 7009, 7356, 7852, 0, 7968, 8012};
  EXPECT_EQ(Header(OldFile{v}).size(), expect[v]);
  EXPECT_EQ(Block(v, 1).size(), v <= 3 ? 167u : v <= 5 ? 172u : 180u);
  EXPECT_EQ(Value(v, 1).size(), v <= 5 ? 36u : 44u);
}

TEST_P(OldVersions, LoadsIntoTheDocumentedValues) {
  const int v = GetParam();
  OldFile f{v};
  // Up to version 5 the peak is a linear quantity, later a level in dB, so the stored number has
  // to differ.
  f.peakMax = v <= 5 ? 1.0 : 133.0;
  const auto file = Write(f);
  ScriptedNotices notices;
  // Declining the question ends the test at the converted record in memory. Saving is covered by a
  // test of its own.
  notices.QueueAnswer(Answer::No);
  TDaten d;
  d.SetNotices(&notices);
  Prepare(d);
  ASSERT_TRUE(d.LoadFromFile(file, false));
  EXPECT_EQ(d.status(), 2);
  ASSERT_EQ(notices.Log().size(), 1u);  // "save the converted file?"
  EXPECT_NE(notices.Log()[0].text.find(file.string()), std::string::npos);
  const TsaveItHeader9 h = d.GetHeader();

  EXPECT_EQ(h.Version, 9);
  // Versions from 5 on store 1234 here, but the record keeps the 0 it had before loading.
  EXPECT_EQ(h.DataSize, 0);  // kept
  EXPECT_EQ(h.Location1.Utf8(), "Location one");
  EXPECT_EQ(h.Soundkarte.Utf8(), "Sound card");
  EXPECT_EQ(h.Plz.Utf8(), "20095");
  EXPECT_EQ(h.ZEITRAUM.Utf8(), "Summer");
  EXPECT_EQ(h.KALTEXT2.Utf8(), "cal 2");
  EXPECT_EQ(h.KORRCALC[3].Utf8(), "korr 11");
  EXPECT_EQ(h.limit[2].Utf8(), "limit 2");
  EXPECT_EQ(h.UNTERSCHREIB.Utf8(), "Signer");
  EXPECT_EQ(h.KORMESSPOS[3].Utf8(), "pos 7");
  EXPECT_EQ(h.myOwnName.Utf8(), "C:\\old.svm");
  EXPECT_EQ(h.kalValNach, 119.5);
  EXPECT_EQ(h.KORRTYP, 2);
  EXPECT_EQ(h.DAUERLEQ, 1800);
  EXPECT_EQ(h.PEAKWERTE, 2);
  EXPECT_EQ(h.LEQMaxVal, 98.5);
  EXPECT_EQ(h.LEQKMaxTime, 45000.43);
  EXPECT_EQ(h.PEAKMaxTime, 45000.42);

  // Weighting: converted in versions 2 and 3 (stored 0 = peak C, Leq A).
  EXPECT_EQ(h.GEWICHTUNG, v <= 3 ? 0x01 : 0x12);
  // Up to version 4 the field is not in the file and the prior text stays. Version 5 derives it
  // from the stored modusId, and from version 7 on it is read.
  EXPECT_EQ(h.Verordnung.Utf8(), v <= 4   ? "prior regulation"
                                 : v == 5 ? GetLangText(826, kLangEnglish)
                                          : "Regulation");
  // The file says 1, so the 7 set by Prepare shows that this field is not taken over.
  EXPECT_EQ(h.KALART, 7);
  EXPECT_EQ(h.PA[0].Utf8(), "pa 1");
  // The file does contain "pa 7" and "pa 8", yet the last two lines keep their prior texts.
  EXPECT_EQ(h.PA[6].Utf8(), "prior pa7");
  EXPECT_EQ(h.PA[7].Utf8(), "prior pa8");
  EXPECT_EQ(h.HINWEIS[7].Utf8(), "hint 8");
  EXPECT_EQ(h.HINWEIS[8].Utf8(), v == 2 ? "" : "hint 9");
  // A linear peak of 1.0 becomes 122 dB.
  EXPECT_DOUBLE_EQ(h.PEAKMaxVal, v <= 5 ? 122.0 : 133.0);
  EXPECT_EQ(h.COPYKALFROM.Utf8(), v <= 3 ? "" : "kal from");
  EXPECT_EQ(h.COPYSTATE, v <= 3 ? 0 : 3);
  // Version 4 stores 77 as well, but its number is replaced by that of the running program.
  EXPECT_EQ(h.SVVERSION, v <= 4 ? CurrentSvVersion() : 77);
  EXPECT_EQ(h.CalTimeVMic, v <= 3 ? 0.0 : 45000.2);
  EXPECT_EQ(h.CalValVMic, v <= 3 ? -200.0 : 125.0);
  // Versions 2 and 3 reset this to zero. The others keep the prior 11.0, even where the file holds
  // 96.0.
  EXPECT_EQ(h.LEQ120, v <= 3 ? 0.0 : 11.0);
  EXPECT_EQ(h.NachKomma, v <= 5 ? 0 : 1);
  EXPECT_EQ(h.MessDauerFree, v <= 5 ? 0 : 99);
  EXPECT_EQ(h.LEQFull, v <= 5 ? 0.0 : 97.0);
  EXPECT_EQ(h.korrFlat, v <= 4 ? 0.25 : 0.0);
  EXPECT_EQ(h.RD2, 0.0);
  // Three sources: the prior setting up to version 4, the fixed 65 for versions 5 and 7, and the
  // stored 3 for version 8.
  EXPECT_EQ(h.ForceProtId, v <= 4 ? 1 : v <= 7 ? 65 : 3);
  EXPECT_EQ(h.RI2, 0);
  EXPECT_EQ(h.ReservedFlag, 0);
  // Only version 3 gets all three show bits switched on. Version 2 keeps the single stored one.
  EXPECT_EQ(h.GRANGE, v == 3 ? (0x700 | 80) : (0x100 | 80));

  // Records: ids counted from 1 where the old layout has none.
  ASSERT_EQ(d.GetNumBlocks(), 2);
  ASSERT_EQ(d.GetWerteAnzahl(), 3);
  // Version 7 announces two events in its header but has no such records, so none may be reported.
  EXPECT_EQ(d.GetSmsCount(), v == 8 ? 2 : 0);
  // The index counts from 0 while the generator counts from 1, so this is block 2, with the
  // generated id 42 or the counted id 2.
  const TBlockDaten5 b = d.GetBlock(1);
  EXPECT_EQ(b.id, v <= 5 ? 2 : 42);
  EXPECT_EQ(b.valDif, v <= 5 ? 0 : -1);
  EXPECT_EQ(b.dBCMax, 127.0);
  EXPECT_EQ(b.currentCount, 2);
  EXPECT_EQ(b.leq, 98.25);
  EXPECT_EQ(b.LeqHighTime, 45002.05);
  EXPECT_EQ(b.clipCount, 20);
  EXPECT_EQ(b.remark.Utf8(), "block 2");
  const TSaveIT5 w = d.GetWert(2);
  EXPECT_EQ(w.id, v <= 5 ? 3 : 73);
  EXPECT_EQ(w.valDif, v <= 5 ? 0 : 2);
  EXPECT_EQ(w.ClipCount, 3);
  EXPECT_EQ(w.Peak, 113.0);
  EXPECT_EQ(w.LeqK, 93.0);
  EXPECT_EQ(w.Leq, 88.0);
  if (v == 8) {
    EXPECT_EQ(d.GetSms(1).meldung.Utf8(), "event 2");
  }
}

TEST_P(OldVersions, ConvertedFileIsSavedWhenTheOperatorAgrees) {
  const int v = GetParam();
  const auto file = Write(OldFile{v});
  ScriptedNotices notices;
  notices.QueueAnswer(Answer::Yes);
  TDaten d;
  d.SetNotices(&notices);
  ASSERT_TRUE(d.LoadFromFile(file, false));
  const auto saved = ReadWholeFile(file, 1 << 20);
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->at(0), 9);
  // Header, two blocks, three values, the events of version 8 and the end marker: 8740 bytes for
  // version 8, 8516 for the others.
  EXPECT_EQ(saved->size(), 8016u + 2 * 180 + 3 * 44 + (v == 8 ? 2 * 112 : 0) + 8);
}

TEST_P(OldVersions, HeaderOnlyConversionEmptiesTheArrays) {
  const int v = GetParam();
  const auto file = Write(OldFile{v});
  ScriptedNotices notices;
  TDaten d;
  d.SetNotices(&notices);
  // Gives the record a block beforehand, so that the emptying is visible.
  d.AddBlock(TBlockDaten5{});
  ASSERT_TRUE(d.LoadFromFile(file, true));
  EXPECT_EQ(d.status(), 1);
  // The count drops to zero here, unlike a header-only load of a current file, which keeps the
  // counts found in the file.
  EXPECT_EQ(d.GetNumBlocks(), 0);
  EXPECT_EQ(d.GetWerteAnzahl(), 0);
  EXPECT_TRUE(notices.Log().empty());
}

TEST_P(OldVersions, TruncatedFilesFail) {
  const int v = GetParam();
  const auto full = File(OldFile{v});
  // The cuts fall inside the version number, one byte before the end of the header and one byte
  // before the end of the last record.
  for (std::size_t cut : {std::size_t{3}, Header(OldFile{v}).size() - 1, full.size() - 1}) {
    const auto p = dir / "cut.svm";
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(full.data()), static_cast<std::streamsize>(cut));
    TDaten d;
    EXPECT_FALSE(d.LoadFromFile(p, false)) << "cut at " << cut;
    EXPECT_EQ(d.GetWerteAnzahl(), 0);
  }
}

// Texts whose length byte claims more than their field: the header of the
// current version and a narrower field of an older one (version 5 keeps the
// sound card in 60 characters) both end at the text.
TEST(StoredTexts, LengthByteBeyondTheFieldGivesTheTextAlone) {
  TDaten d;
  d.SetVeranstaltung("Concert");
  std::vector<std::uint8_t> current = d.SaveToBytes();
  // The length byte of this text: 124 + 101 + 61 + 7 + 101 + 101 = 495, counting from the sound
  // card over the four texts between.
  current[495] = 255;  // Veranstaltung
  TDaten loaded;
  ASSERT_TRUE(loaded.LoadFromBytes(current, false));
  EXPECT_EQ(loaded.GetVeranstaltung(), "Concert");

  std::vector<std::uint8_t> v5 = File(OldFile{5});
  // Confirms the offset before the byte is overwritten, since a wrong one would damage another
  // field and prove nothing.
  ASSERT_EQ(v5[124], std::string("Sound card").size());  // Soundkarte, string[60]
  v5[124] = 255;
  TDaten old;
  ASSERT_TRUE(old.LoadFromBytes(v5, false));
  EXPECT_EQ(old.GetSoundCard(), "Sound card");
}

INSTANTIATE_TEST_SUITE_P(Versions, OldVersions, ::testing::Values(2, 3, 4, 5, 7, 8));

TEST(OldVersionRules, Version5DinModeAndVersion2Weightings) {
  SetCurrentLanguage(kLangEnglish);
  test::TempDir dir;
  // Loads the header alone into a fresh record, whose peak weighting is set to 2 first. That is
  // the prior value an unknown stored weighting falls back to.
  auto load = [&](const OldFile& f) {
    const auto p = dir / "f.svm";
    const auto bytes = File(f);
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    auto d = std::make_unique<TDaten>();
    d->SetCFilter(2);
    EXPECT_TRUE(d->LoadFromFile(p, true));
    return d->GetHeader();
  };
  OldFile v5{5};
  // Mode 0 selects the DIN text, while the default mode 1 used elsewhere leads to the translated
  // text 826.
  v5.modusId = 0;
  EXPECT_EQ(load(v5).Verordnung.Utf8(), "DIN 15905-5");
  // A linear peak of zero has no finite level and is expected to stay 0.0.
  v5.peakMax = 0.0;
  EXPECT_EQ(load(v5).PEAKMaxVal, 0.0);
  const int expectPeak[] = {1, 0, 2, 2};  // stored 0, 1, 2, 9 (9 keeps the prior)
  const int stored[] = {0, 1, 2, 9};
  for (int i = 0; i < 4; ++i) {
    OldFile v2{2};
    v2.weighting = stored[i];
    EXPECT_EQ(load(v2).GEWICHTUNG, expectPeak[i]) << stored[i];
  }
  // Version 3: a block count whose records cannot fit fails.
  OldFile v3{3};
  v3.blocks = 0;
  auto bytes = File(v3);
  // The block count is the first of the two integers that close the packed version 3 header: 5292
  // + 1717 - 8 = 7001.
  const std::size_t numBlockAt = 5292 + 17 * 101 - 8;
  bytes[numBlockAt] = 0xE8;
  bytes[numBlockAt + 1] = 0x03;  // 1000 blocks
  const auto p = dir / "v3.svm";
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  TDaten d;
  // 1000 blocks of 167 bytes would need 167000 bytes. The load fails even though only the header
  // is asked for, so the counts are checked against the file size in that mode too.
  EXPECT_FALSE(d.LoadFromFile(p, true));
}

}  // namespace
}  // namespace sv
