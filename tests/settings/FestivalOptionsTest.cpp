// The festival view's settings: what OK on the communication page stores
// (never a password: a typed one, or one found in the URL, goes into a
// file of mode 0600 beside the settings), what it refuses, and the
// publisher's options made from the settings.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "app/core/FestivalSettings.h"
#include "festival/MessageSchema.h"
#include "settings/FestivalOptions.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

std::string FirstLine(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::string line;
  std::getline(in, line);
  return line;
}

unsigned Mode(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST(FestivalSettings, UrlWithoutPassword) {
  const std::pair<const char*, const char*> cases[] = {
      {"mqtt://meter:secret@10.0.0.5:1883", "mqtt://meter@10.0.0.5:1883"},
      {"mqtts://meter:p@ss:w/rd@broker.local", "mqtts://meter@broker.local"},
      {"mqtt://meter@10.0.0.5:1883", "mqtt://meter@10.0.0.5:1883"},
      {"mqtt://10.0.0.5:1883", "mqtt://10.0.0.5:1883"},
      {"mqtt://meter:@host:1883", "mqtt://meter@host:1883"},
      {"broker:1883", "broker:1883"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(UrlWithoutPassword(in), out) << in;
}

TEST(FestivalSettings, ThePasswordFileIsTheOwnersOnlyAndReplacedWhole) {
  test::TempDir dir;
  const auto file = dir / kFestivalPasswordFileName;
  std::ofstream(file) << "old\n";
  ::chmod(file.c_str(), 0644);
  ASSERT_TRUE(WritePasswordFile(file, "n3w secret").ok());
  EXPECT_EQ(FirstLine(file), "n3w secret");
  EXPECT_EQ(Mode(file), 0600u);
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".new"));
  // A folder that cannot be written: the message names the file.
  if (::geteuid() != 0) {
    const auto locked = dir / "locked";
    std::filesystem::create_directories(locked);
    ::chmod(locked.c_str(), 0500);
    const Status st = WritePasswordFile(locked / "p.pw", "x");
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().find((locked / "p.pw").string()), std::string::npos) << st.error();
    ::chmod(locked.c_str(), 0700);
  }
}

TEST(FestivalSettings, PublisherOptionsFromTheSettings) {
  test::TempDir dir;
  const auto pw = dir / "meter.pw";
  std::ofstream(pw) << "s3cret\n";
  FestivalChoice c{true, "mqtt://meter@127.0.0.1:1883", pw.string(), "", "", ""};
  auto o = PublisherOptionsFor(c, dir.path());
  ASSERT_TRUE(o.ok()) << o.error();
  EXPECT_EQ(o->broker.password, "s3cret");
  EXPECT_EQ(o->meter.id, festival::DefaultMeterId());
  EXPECT_EQ(o->meter.name, o->meter.id);
  EXPECT_EQ(o->queueFolder, dir.path());
  c.meterId = "main-stage";
  c.meterName = "Main Stage";
  o = PublisherOptionsFor(c, dir.path());
  ASSERT_TRUE(o.ok());
  EXPECT_EQ(o->meter.id, "main-stage");
  EXPECT_EQ(o->meter.name, "Main Stage");

  struct Bad {
    FestivalChoice choice;
    const char* names;
  } bad[] = {
      {{true, "", "", "", "", ""}, "No MQTT broker"},
      {{true, "mqtt://meter@127.0.0.1:1883", (dir / "none.pw").string(), "", "", ""}, "none.pw"},
      {{true, "mqtt://meter@127.0.0.1:1883", "", "", "stage a", ""}, "\"stage a\""},
      {{true, "mqtt://127.0.0.1:1883", "", "/etc/ca.pem", "", ""}, "not mqtts://"},
  };
  for (const Bad& b : bad) {
    const auto r = PublisherOptionsFor(b.choice, dir.path());
    ASSERT_FALSE(r.ok()) << b.names;
    EXPECT_NE(r.error().find(b.names), std::string::npos) << r.error();
  }
}

class FestivalOptionsOk : public ::testing::Test {
 protected:
  FestivalOptionsOk() {
    SetCurrentLanguage(kLangEnglish);
    before_.festivalOn = true;
    before_.festivalBroker = "mqtt://meter@10.0.0.5:1883";
    before_.festivalPasswordFile = "/etc/sv2019/mqtt.pw";
    before_.festivalMeterId = "stage-a";
  }
  FestivalOptionsValues Edited() const { return FestivalOptionsFromSettings(before_); }
  std::filesystem::path PasswordFile() const { return dir_.path() / kFestivalPasswordFileName; }

  test::TempDir dir_;
  ProgramSettings before_;
};

TEST_F(FestivalOptionsOk, ATypedPasswordGoesIntoTheFileBesideTheSettings) {
  ProgramSettings s = before_;
  FestivalOptionsValues v = Edited();
  v.password = "typed pw";
  v.choice.meterName = "Stage A";
  const FestivalOptionsApplied r = ApplyFestivalOptions(s, v, dir_.path(), kLangEnglish);
  EXPECT_TRUE(r.warning.empty()) << r.warning;
  EXPECT_NE(r.note.find(PasswordFile().string()), std::string::npos) << r.note;
  EXPECT_EQ(FirstLine(PasswordFile()), "typed pw");
  EXPECT_EQ(Mode(PasswordFile()), 0600u);
  EXPECT_EQ(s.festivalPasswordFile, PasswordFile().string());
  EXPECT_EQ(s.festivalBroker, "mqtt://meter@10.0.0.5:1883");
  EXPECT_EQ(s.festivalMeterName, "Stage A");
}

TEST_F(FestivalOptionsOk, APasswordInTheUrlLeavesItForTheFile) {
  ProgramSettings s = before_;
  FestivalOptionsValues v = Edited();
  v.choice.broker = "mqtt://meter:in%20url@10.0.0.6:1884";
  const FestivalOptionsApplied r = ApplyFestivalOptions(s, v, dir_.path(), kLangGerman);
  EXPECT_TRUE(r.warning.empty()) << r.warning;
  EXPECT_NE(r.note.find("nur für Sie lesbar"), std::string::npos) << r.note;
  EXPECT_EQ(s.festivalBroker, "mqtt://meter@10.0.0.6:1884");
  EXPECT_EQ(FirstLine(PasswordFile()), "in url");
  EXPECT_EQ(s.festivalPasswordFile, PasswordFile().string());
}

TEST_F(FestivalOptionsOk, WhatCannotWorkKeepsTheStoredValueAndIsSaid) {
  struct Case {
    const char* broker;
    const char* id;
    const char* warning;
  } cases[] = {
      {"http://10.0.0.7:1883", "stage-b", "The broker URL was not taken"},
      {"mqtt://meter@10.0.0.7:1883", "stage b", "The meter id \"stage b\" was not taken"},
  };
  for (const Case& c : cases) {
    ProgramSettings s = before_;
    FestivalOptionsValues v = Edited();
    v.choice.broker = c.broker;
    v.choice.meterId = c.id;
    const FestivalOptionsApplied r = ApplyFestivalOptions(s, v, dir_.path(), kLangEnglish);
    EXPECT_NE(r.warning.find(c.warning), std::string::npos) << r.warning;
    EXPECT_TRUE(r.note.empty());
    const bool badUrl = std::string(c.broker).rfind("http", 0) == 0;
    EXPECT_EQ(s.festivalBroker, badUrl ? before_.festivalBroker : c.broker);
    EXPECT_EQ(s.festivalMeterId, badUrl ? c.id : before_.festivalMeterId);
  }
  // Nothing typed: the password file stays as it is.
  ProgramSettings s = before_;
  const FestivalOptionsApplied r = ApplyFestivalOptions(s, Edited(), dir_.path(), kLangEnglish);
  EXPECT_TRUE(r.note.empty() && r.warning.empty());
  EXPECT_EQ(s.festivalPasswordFile, before_.festivalPasswordFile);
  EXPECT_FALSE(std::filesystem::exists(PasswordFile()));
}

}  // namespace
}  // namespace sv
