#include "data/TextFieldCheck.h"

#include <gtest/gtest.h>

namespace sv {
namespace {

TEST(TextFieldCheckTest, RefusesWhatTheFieldCannotStore) {
  using P = FieldTextCheck::Problem;
  const struct {
    const char* text;
    std::size_t max;
    P problem;
    const char* character;
  } cases[] = {
      {"Köln, Straße 5 € ", 100, P::None, ""},
      {"Œuvre – „Zitat“", 100, P::None, ""},  // in the code page's 0x80-0x9F range
      {"Łódź", 100, P::NotStorable, "Ł"},
      {"ok 😀", 100, P::NotStorable, "😀"},
      {"123456", 6, P::None, ""},
      {"1234567", 6, P::TooLong, ""},
      {"ääääää", 6, P::None, ""},  // characters, not bytes
  };
  for (const auto& c : cases) {
    const FieldTextCheck r = CheckFieldText(c.text, c.max);
    EXPECT_EQ(r.problem, c.problem) << c.text;
    EXPECT_EQ(r.character, c.character) << c.text;
  }
  EXPECT_NE(FieldTextHint(CheckFieldText("Ł", 10), 10, 2).find("\"Ł\""), std::string::npos);
  EXPECT_NE(FieldTextHint(CheckFieldText("1234567", 6), 6, 1).find("6"), std::string::npos);
}

}  // namespace
}  // namespace sv
