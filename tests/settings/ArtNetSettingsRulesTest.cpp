#include <gtest/gtest.h>

#include "settings/ArtNetSettingsRules.h"

namespace sv {
namespace {

TEST(ArtNetFields, AddressesAndPortsTaken) {
  const std::pair<const char*, bool> ips[] = {
      {"192.168.0.91", true}, {"0.0.0.0", true},     {"255.255.255.255", true},
      {"10.0.0", false},      {"10.0.0.256", false}, {"10.0.0.1.2", false},
      {"10..0.1", false},     {"a.b.c.d", false},    {"", false},
      {"10.0.0.-1", false},   {" 10.0.0.1", false},  {"10.0.0.1000", false}};
  for (auto [text, ok] : ips) EXPECT_EQ(IsArtNetIp(text), ok) << text;

  EXPECT_EQ(ParseArtNetPort("6454"), 6454);
  EXPECT_EQ(ParseArtNetPort("0"), 0);
  EXPECT_EQ(ParseArtNetPort("70000"), 70000 - 65536);  // any integer, kept as 16 bits
  EXPECT_EQ(ParseArtNetPort("-1"), 65535);
  EXPECT_EQ(ParseArtNetPort("64x"), std::nullopt);
  EXPECT_EQ(ParseArtNetPort(""), std::nullopt);
  EXPECT_EQ(ParseArtNetPort("6 454"), std::nullopt);
}

TEST(ArtNetFields, PopupOffersLastUsedOnlyWhenItDiffers) {
  struct Case {
    const char* opened;
    const char* current;
    bool offered;
  } cases[] = {{"10.0.0.1", "10.0.0.2", true},
               {"10.0.0.1", "10.0.0.1", false},
               {"192.168.0.91", "10.0.0.2", false}};
  for (const Case& c : cases) {
    const FieldPopup p = ArtNetFieldPopup("192.168.0.91", c.opened, c.current);
    EXPECT_EQ(p.defaultText, "192.168.0.91");
    EXPECT_EQ(p.lastUsed.has_value(), c.offered) << c.opened << " " << c.current;
    if (c.offered) {
      EXPECT_EQ(*p.lastUsed, c.opened);
    }
  }
}

TEST(DmxChannelDialog, KeysMoveTheSelectionAndTheValue) {
  struct Case {
    DmxCursor before;
    DmxKey key;
    bool shift, ctrl;
    DmxCursor after;
  } cases[] = {
      {{5, 0}, DmxKey::Right, false, false, {6, 0}},
      {{0, 0}, DmxKey::Left, false, false, {0, 0}},
      {{511, 0}, DmxKey::Right, false, false, {511, 0}},
      {{15, 0}, DmxKey::Right, true, false, {20, 0}},
      {{20, 0}, DmxKey::Right, true, false, {30, 0}},
      {{15, 0}, DmxKey::Left, true, false, {10, 0}},
      {{20, 0}, DmxKey::Left, true, false, {10, 0}},
      {{150, 0}, DmxKey::Left, false, true, {100, 0}},
      {{100, 0}, DmxKey::Left, false, true, {0, 0}},
      {{450, 0}, DmxKey::Right, false, true, {500, 0}},
      {{505, 0}, DmxKey::Right, false, true, {511, 0}},
      {{0, 10}, DmxKey::Up, false, false, {0, 11}},
      {{0, 250}, DmxKey::Up, true, false, {0, 255}},
      {{0, 5}, DmxKey::Down, true, false, {0, 0}},
      {{0, 200}, DmxKey::Down, false, true, {0, 100}},
      {{0, 77}, DmxKey::C, false, false, {0, 0}},
      {{0, 77}, DmxKey::F, false, false, {0, 255}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DmxKeyPress(c.before, c.key, c.shift, c.ctrl), c.after)
        << c.before.selected << "/" << c.before.value;
}

TEST(DmxChannelDialog, PagingCellsAndTexts) {
  EXPECT_EQ(DmxPageStartFor(79, 0), 0);
  EXPECT_EQ(DmxPageStartFor(80, 0), 10);
  EXPECT_EQ(DmxPageStartFor(5, 40), 0);
  EXPECT_EQ(DmxPageStartFor(511, 0), 440);
  EXPECT_EQ(DmxChannelAt(440, 0, 7), 510);
  EXPECT_EQ(DmxChannelAt(440, 1, 7), 511);
  EXPECT_EQ(DmxChannelAt(440, 2, 7), -1);
  EXPECT_EQ(DmxChannelAt(0, 10, 0), -1);
  EXPECT_EQ(DmxThreeDigits(1), "001");
  EXPECT_EQ(DmxThreeDigits(512), "512");
  EXPECT_EQ(DmxBarPosition(0), 255);
  EXPECT_EQ(DmxValueFromBar(DmxBarPosition(64)), 64);
}

}  // namespace
}  // namespace sv
