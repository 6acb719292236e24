// A run killed while it records: its crash backup (events included) is
// restored, signed as restored after a crash, and verifies against the heads
// published before the kill.

#include <gtest/gtest.h>

#include "data/BackupRestore.h"
#include "data/EventBackup.h"
#include "signing/Encoding.h"
#include "signing/Signer.h"
#include "signing/Verifier.h"
#include "tests/signing/SigningFixtures.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv::signing {
namespace {

TEST(RestoredChain, ContinuesTheHeadsPublishedBeforeTheCrash) {
  test::TempDir dir;
  const TsaveItHeader9 header = test::RunHeader();
  TDaten prot;
  prot.SetHeader(header);
  ASSERT_TRUE(prot.StartMessung(dir.path()));
  EventBackup events;
  events.Start(dir.path());
  LiveChain live(header);
  std::string published;
  int heads = 0;
  for (const test::StoredRecord& s : test::RunRecords(35)) {
    switch (s.kind) {
      case test::StoredRecord::Value:
        prot.AddWert(s.value);
        live.AddValue(s.value);
        // The backup after each stored value, then the heads that are due.
        prot.SecSave(true);
        ASSERT_TRUE(events.Save(prot));
        live.Advance(s.value.TimeStamp + 0.05 / kSecondsPerDay);
        for (const auto& h : live.TakeBlockHeads()) {
          published += ChainHeadLine(h.i, h.head) + "\n";
          ++heads;
        }
        break;
      case test::StoredRecord::Block:
        prot.AddBlock(s.block);
        live.AddBlock(s.block);
        break;
      case test::StoredRecord::Event:
        prot.AddSmsRecord(s.event);
        live.AddEvent(s.event);
        break;
    }
  }
  ASSERT_EQ(heads, 3);
  // The program dies here: no end of the run, no file.
  const BackupFolderInfo info =
      ExamineBackupFolder(dir.path(), FormatSettings::English(), kLangEnglish);
  ASSERT_TRUE(info.okVisible) << info.infoText;
  const auto restored = dir / "restored.svm";
  ASSERT_TRUE(RestoreBackup(info, restored, nullptr, kLangEnglish));

  SignRequest sign;
  sign.file = restored;
  sign.origin = SignOrigin::Restored;
  sign.keyFolder = dir / "config";
  const SignResult signedFile = SignMeasurementFile(sign);
  ASSERT_TRUE(signedFile.ok) << signedFile.error;

  VerifyOptions o;
  o.file = restored;
  o.witness = *ParseWitness(published);
  const VerifyReport r = VerifyMeasurementFile(o);
  EXPECT_EQ(r.exitCode, kVerifyIntact) << r.verdict;
  EXPECT_EQ(r.origin, std::optional<std::string>("restored after a crash"));
  ASSERT_EQ(r.witness.size(), 3u);
  for (const auto& w : r.witness) EXPECT_TRUE(w.matches) << w.line;
  // The restore's own records (the block of the last values, its event)
  // follow the witnessed ones.
  EXPECT_GT(r.chainCount, r.witness.back().i);
}

}  // namespace
}  // namespace sv::signing
