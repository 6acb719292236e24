#include "festival/MqttEndpoint.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace sv::festival {
namespace {

struct UrlCase {
  const char* url;
  bool ok;
  bool tls;
  const char* host;
  int port;
  const char* user;
  const char* password;
};

TEST(MqttEndpoint, ParsesTheUrlForms) {
  const UrlCase cases[] = {
      {"mqtt://broker.local:1883", true, false, "broker.local", 1883, "", ""},
      {"mqtt://10.0.0.5:1884/", true, false, "10.0.0.5", 1884, "", ""},
      {"MQTT://meter@host:1", true, false, "host", 1, "meter", ""},
      {"mqtt://meter:s3cret@host:65535", true, false, "host", 65535, "meter", "s3cret"},
      {"mqtts://meter:a%40b%3Ac@host:8883", true, true, "host", 8883, "meter", "a@b:c"},
      // An unencoded '@' or '/' in the password: the last '@' ends it.
      {"mqtt://meter:p@ss/word@host:1883", true, false, "host", 1883, "meter", "p@ss/word"},
      {"mqtts://host", true, true, "host", 8883, "", ""},
      {"mqtt://host", true, false, "host", 1883, "", ""},
      {"mqtt://[::1]:1883", true, false, "::1", 1883, "", ""},
      {"mqtt://host:0", false, false, "", 0, "", ""},
      {"mqtt://host:65536", false, false, "", 0, "", ""},
      {"mqtt://host:12ab", false, false, "", 0, "", ""},
      {"mqtt://host:", false, false, "", 0, "", ""},
      {"http://host:1883", false, false, "", 0, "", ""},
      {"host:1883", false, false, "", 0, "", ""},
      {"mqtt://:1883", false, false, "", 0, "", ""},
      {"mqtt://ho st:1883", false, false, "", 0, "", ""},
      {"mqtt://host:1883/topic", false, false, "", 0, "", ""},
      {"mqtt://:pw@host:1883", false, false, "", 0, "", ""},
      {"mqtt://u:%zz@host:1883", false, false, "", 0, "", ""},
      {"mqtt://[::1:1883", false, false, "", 0, "", ""},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.url);
    auto e = ParseMqttUrl(c.url);
    ASSERT_EQ(e.ok(), c.ok) << (e.ok() ? "" : e.error());
    if (!c.ok) {
      EXPECT_NE(e.error().find("expected mqtt://"), std::string::npos);
      continue;
    }
    EXPECT_EQ(e->tls, c.tls);
    EXPECT_EQ(e->host, c.host);
    EXPECT_EQ(e->port, c.port);
    EXPECT_EQ(e->user, c.user);
    EXPECT_EQ(e->password, c.password);
  }
}

TEST(MqttEndpoint, NeverShowsThePassword) {
  const std::string secret = "Zebra-7734";
  // In an error message about the URL, in Address and in Redacted.
  for (const std::string url :
       {"mqtt://meter:" + secret + "@host:99999", "mqtt://meter:" + secret + "@host:1883/x",
        "ftp://meter:" + secret + "@host:1883"}) {
    auto e = ParseMqttUrl(url);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().find(secret), std::string::npos) << e.error();
    EXPECT_NE(e.error().find("***"), std::string::npos) << e.error();
  }
  auto e = ParseMqttUrl("mqtt://meter:" + secret + "@10.1.2.3:1883");
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->Address(), "10.1.2.3:1883");
  EXPECT_EQ(e->Redacted(), "mqtt://meter:***@10.1.2.3:1883");
  EXPECT_EQ(RedactedUrl("postgresql://sv:" + secret + "@db:5432/festival"),
            "postgresql://sv:***@db:5432/festival");
  EXPECT_EQ(ParseMqttUrl("mqtt://[fe80::1]:1883")->Address(), "[fe80::1]:1883");
}

TEST(MqttEndpoint, ThePasswordFileWinsOverTheUrl) {
  test::TempDir dir;
  const std::string file = (dir / "pw").string();
  std::ofstream(file) << "from-the-file\r\nsecond line\n";
  auto e = ResolveMqttEndpoint("mqtt://meter:from-the-url@host:1883", file, "");
  ASSERT_TRUE(e.ok()) << e.error();
  EXPECT_EQ(e->password, "from-the-file");

  auto missing = ResolveMqttEndpoint("mqtt://meter@host:1883", (dir / "none").string(), "");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find((dir / "none").string()), std::string::npos);

  std::ofstream(dir / "empty") << "";
  EXPECT_FALSE(ResolveMqttEndpoint("mqtt://meter@host:1883", (dir / "empty").string(), "").ok());
  // A password without a user cannot log in.
  EXPECT_FALSE(ResolveMqttEndpoint("mqtt://host:1883", file, "").ok());
  // A CA file belongs to mqtts:// only, and must exist.
  EXPECT_FALSE(ResolveMqttEndpoint("mqtt://host:1883", "", file).ok());
  EXPECT_FALSE(ResolveMqttEndpoint("mqtts://host:8883", "", (dir / "none").string()).ok());
  auto tls = ResolveMqttEndpoint("mqtts://host:8883", "", file);
  ASSERT_TRUE(tls.ok());
  EXPECT_EQ(tls->caFile, file);
}

TEST(MqttEndpoint, HidesUrlPasswordsInTheArguments) {
  std::vector<std::string> args = {"sv2019-cli",
                                   "hub",
                                   "--mqtt",
                                   "mqtt://hub:Geheim1@127.0.0.1:1883",
                                   "--db=postgresql://sv:pg%40pw@127.0.0.1:5432/x",
                                   "--web",
                                   "127.0.0.1:8080",
                                   "mqtt://nopassword@host:1883"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  HideUrlPasswordsInArgs(static_cast<int>(argv.size()), argv.data());
  EXPECT_STREQ(argv[3], "mqtt://hub:*******@127.0.0.1:1883");
  EXPECT_STREQ(argv[4], "--db=postgresql://sv:*******@127.0.0.1:5432/x");
  EXPECT_STREQ(argv[6], "127.0.0.1:8080");
  EXPECT_STREQ(argv[7], "mqtt://nopassword@host:1883");
}

}  // namespace
}  // namespace sv::festival
