// The printed protocol read back word by word with its position
// (pdftotext -bbox): what must be on which page, where, and apart from what.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "tests/protocol/PdfWords.h"
#include "tests/protocol/ProtocolFixtures.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

std::string LangCode(int language) {
  return language == kLangGerman ? "de" : "en";
}

int Print(const std::filesystem::path& svm, const std::filesystem::path& pdf, int language,
          const std::string& parts) {
  std::string output;
  const int rc = test::RunProgram({SV_PROGRAM, "--print", svm.string(), "--pdf", pdf.string(),
                                   "--lang", LangCode(language), "--parts", parts},
                                  &output);
  EXPECT_EQ(rc, 0) << output;
  return rc;
}

std::filesystem::path ScreenshotDir() {
  const char* env = std::getenv("SV_SCREENSHOT_DIR");
  std::filesystem::path dir = env != nullptr && *env != '\0' ? env : SV_SCREENSHOT_DIR;
  std::filesystem::create_directories(dir);
  return dir;
}

// The whole printout of a 24-hour run in both languages, kept with
// pictures of its pages (SV_PRINT_TAG names the set, "after" unless set).
TEST(PrintedPages, DayLongRunPictures) {
  test::TempDir dir;
  TDaten d;
  test::FillDayRun(d);
  const auto svm = test::SaveRecord(d, ScreenshotDir() / "day.svm");
  const char* tagEnv = std::getenv("SV_PRINT_TAG");
  const std::string tag = tagEnv != nullptr && *tagEnv != '\0' ? tagEnv : "after";
  const std::filesystem::path out = ScreenshotDir();
  std::ofstream counts(out / ("print-24h-" + tag + "-pages.txt"));
  for (int language : {kLangEnglish, kLangGerman}) {
    const std::string name = "print-24h-" + tag + "-" + LangCode(language);
    const std::filesystem::path pdf = out / (name + ".pdf");
    ASSERT_EQ(Print(svm, pdf, language, "log,values,graph"), 0);
    const std::vector<test::PdfPage> pages = test::ReadPdfWords(pdf);
    ASSERT_FALSE(pages.empty());
    const std::string valuesTitle = GetLangText(848, language);
    int firstValues = 0;
    for (std::size_t i = 0; i < pages.size() && firstValues == 0; ++i)
      if (pages[i].Text().find(valuesTitle) != std::string::npos) firstValues = int(i) + 1;
    int valuePages = 0;
    for (const test::PdfPage& p : pages) valuePages += p.Text().find(valuesTitle) != std::string::npos;
    counts << LangCode(language) << ": " << pages.size() << " pages, " << valuePages
           << " of them single values\n";
    std::vector<int> shown{1, 2, 3, firstValues, firstValues + 1};
    for (int k = std::max(1, int(pages.size()) - 3); k <= int(pages.size()); ++k)
      shown.push_back(k);
    for (int k : shown) {
      if (k < 1 || k > int(pages.size())) continue;
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "-p%03d.png", k);
      EXPECT_TRUE(test::RenderPdfPage(pdf, k, 70, out / (name + suffix)));
    }
  }
}

}  // namespace
}  // namespace sv
