// The chain as docs/signing.md describes it, recomputed by the script given
// there (Python, standard library only), equals the program's chain: the
// documentation is enough to check a file without this program.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "signing/Encoding.h"
#include "signing/HashChain.h"
#include "signing/MeasurementImage.h"
#include "tests/signing/SigningFixtures.h"
#include "tests/support/TempDir.h"

namespace sv::signing {
namespace {

namespace fs = std::filesystem;

std::string ReferenceScript() {
  const std::string doc = test::ReadText(fs::path(SV_PROJECT_ROOT) / "docs" / "signing.md");
  const std::size_t marker = doc.find("<!-- chain-reference -->");
  const std::size_t begin = doc.find("```python\n", marker);
  const std::size_t end = doc.find("```", begin + 10);
  if (marker == std::string::npos || begin == std::string::npos || end == std::string::npos)
    return {};
  return doc.substr(begin + 10, end - begin - 10);
}

std::string Expected(const fs::path& file) {
  const std::string bytes = test::ReadText(file);
  auto image = ReadMeasurementImage(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_TRUE(image) << image.error();
  const ChainResult c = ComputeChain(image->chain);
  std::string out;
  for (std::size_t k = 0; k < c.order.size(); ++k)
    if (c.order[k].kind == ChainKind::Block)
      out += ChainHeadLine(static_cast<std::int64_t>(k) + 1, c.heads[k]) + "\n";
  out += "chain-count: " + std::to_string(c.count()) + "\n";
  out += "chain-head: " + ToHex(c.head()) + "\n";
  return out;
}

TEST(ChainReference, TheDocumentedScriptGivesTheProgramsChain) {
  ASSERT_EQ(test::RunShell("python3 -c pass").exitCode, 0)
      << "python3 is missing; scripts/install-packages.sh installs it";
  test::TempDir dir;
  const std::string script = ReferenceScript();
  ASSERT_FALSE(script.empty()) << "docs/signing.md holds no chain-reference script";
  test::WriteText(dir / "chain.py", script);

  // A run as the program stores it, and one of awkward numbers and texts.
  TDaten run;
  test::FillRun(run, test::RunHeader(), test::RunRecords(35));
  ASSERT_TRUE(run.SaveToFile(dir / "run.svm"));

  TDaten odd;
  TsaveItHeader9 h = test::RunHeader();
  h.Verordnung.SetUtf8("Größe & Maß ~ µ");
  h.kalValVor = 0.1;
  odd.SetHeader(h);
  const double numbers[] = {0.1,
                            1e-5,
                            123456789012345678.0,
                            5e-324,
                            -0.0,
                            1e21,
                            1e22,
                            100000,
                            0.0001,
                            -2.5,
                            1e16,
                            123456.789,
                            12345678901234567890.0,
                            std::numeric_limits<double>::infinity(),
                            std::nan("")};
  int id = 0;
  for (const double x : numbers) {
    TSaveIT5 v;
    v.id = ++id;
    v.TimeStamp = 46158.5 + id / 1440.0;
    v.Leq = x;
    v.LeqK = -x;
    v.Peak = x * 3;
    odd.AddWert(v);
  }
  TBlockDaten5 b;
  b.id = 1;
  b.ende = 46158.5 + 3.0 / 1440.0;  // the same time as value 3: values come first
  b.leq = 95.123456789;
  b.remark.SetRaw(std::string("Delta: \x81\x8d\xe4\xfc\xdf\x80 %"));
  odd.AddBlock(b);
  TSMS e;
  e.zeitpunkt = std::nan("");
  e.meldung.SetUtf8("Überschreitung LCpeak");
  odd.AddSmsRecord(e);
  e.zeitpunkt = 46158.5 + 3.0 / 1440.0;
  e.meldung.SetRaw(std::string("cut\0here", 8));
  odd.AddSmsRecord(e);
  ASSERT_TRUE(odd.SaveToFile(dir / "odd.svm"));

  for (const char* name : {"run.svm", "odd.svm"}) {
    SCOPED_TRACE(name);
    const auto r = test::RunShell("python3 " + test::Quote((dir / "chain.py").string()) + " " +
                                  test::Quote((dir / name).string()));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, Expected(dir / name));
  }
}

}  // namespace
}  // namespace sv::signing
