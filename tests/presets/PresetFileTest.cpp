/*
 * Checks the path of a preset between its struct and a file: numbers, INI text, text encodings,
 * sealing and file access. A preset becomes INI text, which is stored plainly in .sup files or
 * sealed with a pass phrase in .svl files; reading goes the other way and picks the route by file
 * extension. Parsing returns either a complete preset or an error that names the problem, not a
 * partly filled preset. Values missing from the text take the file defaults, which differ from the
 * built-in preset. WritePresetFile returns an error object on failure, so an empty result means
 * success.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "data/PresetCipher.h"
#include "data/PresetFile.h"
#include "tests/presets/PresetTestUtil.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/TempDir.h"

namespace sv {
namespace {

// Preset numbers carry the separator they were written with, never the one
// the process locale would read or write.
using PresetNumber = test::GermanLocaleTest;
using PresetIniNumbers = test::GermanLocaleTest;

TEST_F(PresetNumber, ReadsEitherDecimalSeparator) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // Either separator is accepted, but grouping is not: 1.234,5 is refused instead of being guessed
  // at. The whole text must be a finite number apart from outer spaces, so a unit, nan, inf and
  // the overflowing 1e999 are refused too.
  const Case cases[] = {
      {"95", 95.0},
      {"95,5", 95.5},
      {"95.5", 95.5},
      {" -7,75 ", -7.75},
      {"+3", 3.0},
      {"1e+20", 1e20},
      {"1,5E2", 150.0},
      {"0,30000000000000004", 0.1 + 0.2},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"9x5", std::nullopt},
      {"1.234,5", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"1e999", std::nullopt},
      {"95 dB", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParsePresetNumber(c.text), c.value);
  }
}

TEST_F(PresetNumber, GeneralFormatRoundTripsWithBothSeparators) {
  for (double v : {95.0, 95.5, -7.75, 0.1 + 0.2, 1e20, 1e-7, 123456.789}) {
    for (char sep : {'.', ','}) {
      const std::string s = FormatPresetNumber(v, sep);
      // The other separator must not appear at all, which also rules out digit grouping in
      // 123456.789.
      EXPECT_EQ(s.find(sep == '.' ? ',' : '.'), std::string::npos) << s;
      // The comparison is exact, so enough digits must be written to rebuild the same double; 0.1
      // + 0.2 needs 17.
      EXPECT_EQ(ParsePresetNumber(s), v) << s;
    }
  }
  EXPECT_EQ(FormatPresetNumber(95.0, ','), "95");
  EXPECT_EQ(FormatPresetNumber(95.5, ','), "95,5");
}

TEST_F(PresetIniNumbers, EveryFieldRoundTripsWithEitherSeparator) {
  // A field dropped by the writer or the reader fails the comparison if its value here differs
  // from the file default. A field added to TSvPreset should therefore get such a value in
  // EveryFieldChanged.
  const TSvPreset p = test::EveryFieldChanged();
  for (char sep : {'.', ','}) {
    // The reader is not told which separator was used.
    const PresetParse back = PresetFromIniText(PresetToIniText(p, sep));
    ASSERT_TRUE(back.preset) << sep;
    EXPECT_EQ(*back.preset, p) << PresetToIniText(p, sep);
  }
}

TEST(PresetIni, MissingKeysTakeTheFileDefaults) {
  const PresetParse r = PresetFromIniText("[Messung 1]\r\nRot=101\r\n");
  ASSERT_TRUE(r.preset);
  const TSvPreset& p = *r.preset;
  EXPECT_EQ(p.roM1, 101.0);
  EXPECT_EQ(p.idM2, 3);  // differs from the built-in preset's 0
  EXPECT_EQ(p.idM3, 2);  // differs from the built-in preset's 1
  EXPECT_EQ(p.idM1, 0);
  EXPECT_EQ(p.paM1, 1800);
  EXPECT_EQ(p.paM3, 2);
  EXPECT_EQ(p.geM3, 130.0);
  // Spelled without the space that the built-in preset has in its name.
  EXPECT_EQ(p.vor, "DIN15905-5");
  EXPECT_EQ(p.InfoD, "Deutsche Info");
  EXPECT_EQ(p.InfoE, "Information in English Language");
  EXPECT_TRUE(p.kalNach);
  EXPECT_TRUE(p.kalAb);
  EXPECT_FALSE(p.endDirect);
  EXPECT_TRUE(p.checkH);
  EXPECT_FALSE(p.isUser);
}

// A preset with calibration afterwards cannot also end directly. The reader switches EndDirect off
// when Nach is 1, and the writer applies the same rule, so the stored text does not contradict
// itself.
TEST(PresetIni, EndDirectCountsOnlyWithoutCalibrationAfterwards) {
  struct Case {
    const char* nach;
    const char* endDirect;
    bool expected;
  };
  for (const Case& c : {Case{"1", "1", false}, Case{"0", "1", true}, Case{"0", "0", false},
                        Case{"1", "0", false}}) {
    // Bare line feeds are read as well as the CR LF pairs that the writer produces.
    const std::string text =
        std::string("[Kalibrierung]\nNach=") + c.nach + "\n[Ende]\nEndDirect=" + c.endDirect + "\n";
    const PresetParse r = PresetFromIniText(text);
    ASSERT_TRUE(r.preset);
    EXPECT_EQ(r.preset->endDirect, c.expected) << text;
  }
  TSvPreset p;
  p.kalNach = true;
  p.endDirect = true;
  // The struct holds true for both flags, yet 0 is written. Clearing kalNach alone brings the 1
  // back, so the writer has left the struct as it was.
  EXPECT_NE(PresetToIniText(p, '.').find("[Ende]\r\nEndDirect=0\r\n"), std::string::npos);
  p.kalNach = false;
  EXPECT_NE(PresetToIniText(p, '.').find("[Ende]\r\nEndDirect=1\r\n"), std::string::npos);
}

TEST(PresetIni, ReadsLikeAnIniReader) {
  const std::string text =
      "; comment\n"
      "  [ messung 1 ]  \n"
      "MODE = 1\n"
      "mode=2\n"  // the first occurrence wins
      "garbage line without equals\n"
      "[INFO]\n"
      "vorschrift=  \"  padded  \"  \n"
      "[Messung 1]\n"
      "Parameter=60\n";  // a repeated section is not read
  const PresetParse r = PresetFromIniText(text);
  ASSERT_TRUE(r.preset);
  // Section and key names match without regard to case or outer spaces, and a line without an
  // equals sign is skipped.
  EXPECT_EQ(r.preset->idM1, 1);
  // Parameter stands in the second section of the same name, so the file default remains instead
  // of 60.
  EXPECT_EQ(r.preset->paM1, 1800);
  // The quotes are removed and protect the inner spaces, while spaces outside them are trimmed.
  EXPECT_EQ(r.preset->vor, "  padded  ");
}

TEST(PresetIni, LineBreaksInTextsCannotAddKeys) {
  TSvPreset p;
  p.InfoE = "Harmless\r\n[User]\r\nPreset=1";
  const PresetParse r = PresetFromIniText(PresetToIniText(p, '.'));
  ASSERT_TRUE(r.preset);
  EXPECT_FALSE(r.preset->isUser);
  // CR and LF become one space each, hence the double spaces. Written unchanged, they would start
  // a new section inside the text and could turn the preset into a user preset.
  EXPECT_EQ(r.preset->InfoE, "Harmless  [User]  Preset=1");
}

TEST(PresetIni, MalformedTextIsRefused) {
  struct Case {
    std::string text;
    PresetProblem problem;
  };
  // The text with control bytes is built with an explicit length of 21, because a plain literal
  // would end at its zero byte. The last four cases show that one unreadable value refuses the
  // whole text; 99999999999 is a valid number but does not fit a 32-bit integer.
  const Case cases[] = {
      {"", PresetProblem::NoSection},
      {"Mode=1\r\n", PresetProblem::NoSection},
      {std::string("[Messung 1]\r\nMode=\0\x01\x02", 21), PresetProblem::NotText},
      {"[Messung 1]\r\nGelb=9x5\r\n", PresetProblem::BadValue},
      {"[Messung 2]\r\nMode=zwei\r\n", PresetProblem::BadValue},
      {"[Messung 2]\r\nParameter=99999999999\r\n", PresetProblem::BadValue},
      {"[Kalibrierung]\r\nNach=ja\r\n", PresetProblem::BadValue},
  };
  for (const auto& c : cases) {
    const PresetParse r = PresetFromIniText(c.text);
    EXPECT_FALSE(r.preset) << c.text;
    // Both this and the check on the preset matter: a refusal must come with a reason, which the
    // next line reads.
    ASSERT_TRUE(r.error) << c.text;
    EXPECT_EQ(r.error->problem, c.problem) << c.text;
  }
  const PresetParse bad = PresetFromIniText("[Messung 1]\r\nGelb=9x5\r\n");
  // The message quotes section, key and the text as found, so that the place can be located in the
  // file.
  EXPECT_NE(DescribePresetError(*bad.error, 2).find("[Messung 1] Gelb=9x5"), std::string::npos);
}

TEST(PresetText, DecodesCommonEncodings) {
  // The byte E4 followed by r is not valid UTF-8, so the text is taken as Windows-1252 and
  // converted.
  EXPECT_EQ(DecodePresetText("L\xE4rm"), "L\xC3\xA4rm");      // Windows-1252
  EXPECT_EQ(DecodePresetText("L\xC3\xA4rm"), "L\xC3\xA4rm");  // UTF-8
  EXPECT_EQ(DecodePresetText("\xEF\xBB\xBF[A]"), "[A]");
  // The first two bytes mark little-endian UTF-16. The length is given because the text contains
  // zero bytes.
  EXPECT_EQ(DecodePresetText(std::string("\xFF\xFE[\0\xE4\0]\0", 8)), "[\xC3\xA4]");
  // One byte after the mark is half a UTF-16 unit, so nothing is decoded.
  EXPECT_EQ(DecodePresetText(std::string("\xFF\xFE[", 3)), std::nullopt);
}

TEST(PresetFileKind, ByExtensionWithoutCase) {
  // The last extension decides, so a .bak copy is neither kind, and a bare name without a dot has
  // no extension.
  EXPECT_EQ(PresetFileKindOf("a/b.SUP"), PresetFileKind::User);
  EXPECT_EQ(PresetFileKindOf("x.Svl"), PresetFileKind::Sealed);
  EXPECT_EQ(PresetFileKindOf("x.svl.bak"), PresetFileKind::Other);
  EXPECT_EQ(PresetFileKindOf("svl"), PresetFileKind::Other);
}

TEST(PresetSeal, SealedFileHidesTheTextAndOpensWithItsPassPhrase) {
  const std::string text = PresetToIniText(test::EveryFieldChanged(), '.');
  const std::string sealed = test::AsString(SealPresetText(text, "phrase"));
  EXPECT_EQ(sealed.size() % kSealBlockSize, 0u);
  EXPECT_GT(sealed.size(), text.size());
  // The list mixes section names, keys and values, so a passage left in plain text is likely to be
  // noticed.
  for (const char* word : {"Messung", "Mode", "Gelb", "Rot", "Info", "Vorschrift", "Kalibrierung",
                           "EndDirect", "Preset", "V-NISSG", "Schweiz"}) {
    EXPECT_EQ(sealed.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(UnsealPresetText(sealed, "phrase").text, text);
  // Equal texts seal alike, so that builds are reproducible.
  EXPECT_EQ(test::AsString(SealPresetText(text, "phrase")), sealed);
  EXPECT_NE(test::AsString(SealPresetText(text, "other")), sealed);
}

TEST(PresetSeal, DamageIsDetected) {
  const std::string text = PresetToIniText(TSvPreset{}, '.');
  const std::string sealed = test::AsString(SealPresetText(text, "phrase"));
  struct Case {
    const char* what;
    std::string bytes;
    const char* phrase;
    UnsealFailure failure;
  };
  std::string flipped = sealed;
  flipped[sealed.size() / 2] ^= 0x01;
  std::string flippedIv = sealed;
  flippedIv[0] ^= 0x80;
  // Size is reported when the length alone rules the data out: empty, nothing after the 8-byte IV,
  // or not whole blocks. Cutting 8 bytes keeps whole blocks, so that damage has to be found from
  // the content. A wrong key and changed bytes share one result.
  const Case cases[] = {
      {"wrong pass phrase", sealed, "Phrase", UnsealFailure::KeyOrDamage},
      {"last block missing", sealed.substr(0, sealed.size() - 8), "phrase",
       UnsealFailure::KeyOrDamage},
      {"not whole blocks", sealed.substr(0, sealed.size() - 3), "phrase", UnsealFailure::Size},
      {"only the IV", sealed.substr(0, 8), "phrase", UnsealFailure::Size},
      {"empty", "", "phrase", UnsealFailure::Size},
      {"one bit in the body", flipped, "phrase", UnsealFailure::KeyOrDamage},
      {"one bit in the IV", flippedIv, "phrase", UnsealFailure::KeyOrDamage},
      {"plain text of whole blocks", std::string(64, 'A'), "phrase", UnsealFailure::KeyOrDamage},
  };
  for (const auto& c : cases) {
    const Unsealed u = UnsealPresetText(c.bytes, c.phrase);
    EXPECT_FALSE(u.text) << c.what;
    EXPECT_EQ(u.failure, c.failure) << c.what;
  }
}

TEST(PresetFiles, ReadBothKindsAndRefuseOthers) {
  test::TempDir dir;
  const TSvPreset p = test::EveryFieldChanged();
  test::WriteBytes(dir / "a.sup", PresetToIniText(p, ','));
  test::WriteSealed(dir / "a.svl", PresetToIniText(p, '.'));
  test::WriteBytes(dir / "a.txt", PresetToIniText(p, '.'));
  // The preset comes back equal to the source, without its path in fn; the handler adds that when
  // it lists files.
  EXPECT_EQ(ReadPresetFile(dir / "a.sup", DefaultPresetPassPhrase()).preset, p);
  EXPECT_EQ(ReadPresetFile(dir / "a.svl", DefaultPresetPassPhrase()).preset, p);
  // The content is valid, but the extension is not one of the two kinds.
  EXPECT_FALSE(ReadPresetFile(dir / "a.txt", DefaultPresetPassPhrase()).preset);
  const PresetParse missing = ReadPresetFile(dir / "none.sup", DefaultPresetPassPhrase());
  ASSERT_TRUE(missing.error);
  EXPECT_EQ(missing.error->problem, PresetProblem::Unreadable);
  // One byte over the limit. The text has no section either, yet the size is what gets reported.
  test::WriteBytes(dir / "big.sup", std::string(kMaxPresetFileSize + 1, ' '));
  EXPECT_EQ(ReadPresetFile(dir / "big.sup", "").error->problem, PresetProblem::TooLarge);
}

TEST(PresetFiles, WriteReplacesWholeFilesOnly) {
  test::TempDir dir;
  EXPECT_FALSE(WritePresetFile(dir / "x.sup", "new"));
  EXPECT_EQ(test::ReadBytes(dir / "x.sup"), "new");
  EXPECT_FALSE(WritePresetFile(dir / "x.sup", "newer"));
  EXPECT_EQ(test::ReadBytes(dir / "x.sup"), "newer");
  // A missing folder is not created; the write fails instead.
  const auto err = WritePresetFile(dir / "missing" / "x.sup", "data");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->problem, PresetProblem::WriteFailed);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  // The count covers the overwritten file as well as the failed write, so x.sup must be the sole
  // entry.
  EXPECT_EQ(entries, 1);  // no temporary file left behind
}

}  // namespace
}  // namespace sv
