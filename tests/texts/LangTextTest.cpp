#include "texts/LangText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace sv {
namespace {

// Runs first in the executable (and alone under CTest): nothing has chosen a
// language yet.
TEST(CurrentLanguage, IsNotChosenUntilSet) {
  EXPECT_EQ(CurrentLanguage(), kLangNotChosen);
  // From here on the one-argument GetLangText follows the language set last, with no reload in
  // between.
  SetCurrentLanguage(kLangGerman);
  EXPECT_EQ(CurrentLanguage(), kLangGerman);
  EXPECT_EQ(GetLangText(113), "Dunkel");
  SetCurrentLanguage(kLangEnglish);
  EXPECT_EQ(GetLangText(113), "Night");
  // Not chosen is the value -1, as the error text shows, and it can be set again after a real
  // language.
  SetCurrentLanguage(kLangNotChosen);
  EXPECT_EQ(GetLangText(113), "Invalid Language: -1");
}

TEST(LangTable, EveryRowExistsInBothLanguages) {
  int used = 0;
  for (int i = 0; i < kLangTextCount; ++i) {
    const std::string en = GetLangText(i, kLangEnglish);
    const std::string de = GetLangText(i, kLangGerman);
    EXPECT_EQ(en.rfind("Invalid String ID", 0), std::string::npos) << i;
    EXPECT_EQ(de.rfind("Ungültiger Textindex", 0), std::string::npos) << i;
    // Unused rows are empty in both languages; every used row is translated.
    EXPECT_EQ(en.empty(), de.empty()) << "row " << i << ": \"" << en << "\"";
    if (!en.empty()) ++used;
  }
  EXPECT_EQ(used, 910);
  EXPECT_EQ(GetLangText(kLangTextCount, kLangEnglish), "Invalid String ID: 972");
}

TEST(LangTable, OutOfRangeIndexAndUnknownLanguage) {
  EXPECT_EQ(GetLangText(972, kLangEnglish), "Invalid String ID: 972");
  EXPECT_EQ(GetLangText(-1, kLangGerman), "Ungültiger Textindex -1");
  EXPECT_EQ(GetLangText(INT_MIN, kLangEnglish), "Invalid String ID: -2147483648");
  EXPECT_EQ(GetLangText(5, 3), "Invalid Language: 3");
  EXPECT_EQ(GetLangText(-7, 0), "Invalid Language: 0");
  EXPECT_EQ(GetLangText(0, kLangNotChosen), "Invalid Language: -1");
}

// One expected row. The text is compared in full, so blanks and line breaks at its ends count.
struct RowCase {
  int index;
  const char* text;
};

// German wording that other parts of the program, stored files and printed
// protocols rely on.
TEST(LangTable, FixedGermanRows) {
  const std::vector<RowCase> cases = {
      {37, "SvProtokoll_"},
      {39, "Sonvera Messung|*.svm"},
      {40, ": Start der Messung"},
      {52, "ASIO Treiberstart"},
      {55, "ASIO Startproblem"},
      {59, "ASIO Treiberproblem"},
      {76, "Es läuft noch eine Messung."},
      {80, "Sonvera wirklich beenden"},
      {111, "nicht gefunden"},
      {112, "Protokolldruck"},
      {113, "Dunkel"},
      {114, "Hell"},
      {119, " am: "},
      {121, "(Raster)"},
      {122, "(Gleitend)"},
      {210, "Grundeinstellung"},
      {226, "Unzureichender Maximalpegel"},
      {228, "Protokoll"},
      {270, "Trotzdem messen"},
      {286, "Die folgende Datei konnte nicht gefunden werden:"},
      {291, "Anzeige"},
      {345, "Kommunikation"},
      {347, "Verfügbare IP Adressen"},
      {360, "Informationen zum Web - Server"},
      {361, "Aktivierte IP Adresse:"},
      {362, "Aktivierte IP Adressen:"},
      {363,
       "WEB - SERVER IST NICHT AKTIV\r\n\r\naktivieren Sie den Web - Server unter\r\n"
       "Einstellungen -> Optionen -> Kommunikation."},
      {364, "Aktuell verbundene Clientrechner:"},
      {366, "Sonstiges"},
      {367, "Aufzeichnung"},
      {458, "Optische Info"},
      {682, "Übersteuerung"},
      {683, "Zeitpunkt suchen"},
      {739, "Nicht durchgeführt"},
      {768, "Messprotokoll"},
      {783,
       "Die Datei \r\n%s\r\nwurde aktualisiert.\r\nKlicken Sie auf JA um die geänderte Datei zu "
       "speichern.\r\nDie Datei kann dann nicht mehr in einer älteren Sonvera - Version geöffnet "
       "werden"},
      {784, "Ungültige Dateiversion\r\n\r\nDaten zurücksetzen?"},
      {791, "ASIO Format %s wird nicht unterstützt."},
      {792, "Sonvera ASIO Audio"},
      {826, "Eigene Vorgabe"},
      {838, "Start des web-Servers am Port %s fehlgeschlagen\r\n\r\nBitte ändern Sie den Port"},
      {839, "Problem mit Web-Server"},
      {846, "Benutzerpreset: "},
      {881, "Audioaufzeichnung"},
      {899, "Normalzustand"},
      {900, "Warnung"},
      {901, "Überschreitung"},
      {905, "DMX Einstellung"},
      {920, "Alle Kanäle auf 0% setzen"},
      {921, "DMX Kanal %d"},
      {928, "TCP/IP Server"},
  };
  // The index is printed on a failure, since the two texts alone do not tell which row is wrong.
  for (const auto& c : cases) EXPECT_EQ(GetLangText(c.index, kLangGerman), c.text) << c.index;
}

// English rows whose blanks, line breaks and spelling matter: they are
// concatenated with numbers and other rows, used as file-name prefixes and
// dialog filters, or parsed by other programs.
TEST(LangTable, EnglishRowsKeepBlanksAndLineBreaks) {
  // Rows 51 and 96 are expected to be empty. Rows 39 and 203 differ only in the case of the file
  // pattern, *.svm and *.SVM, so neither can stand in for the other. Misspelt words are expected
  // exactly as they are in the table.
  const std::vector<RowCase> cases = {
      {2, "Input Channel (Mic): "},
      {15, "Avarage Access Time:    "},
      {17, "Number of I/O Resets:   "},
      {30, "Last calibration performed "},
      {31, " at "},
      {37, "SvReport_"},
      {39, "Sonvera Report|*.svm"},
      {40, ": Start "},
      {51, ""},
      {87, "Vaild correction data found.\r\n\r\nReset correction data?"},
      {96, ""},
      {101, "Sonvera 2019"},
      {119, " , "},
      {121, "(Fixed)"},
      {122, "(Moving)"},
      {124, " Seconds)"},
      {139,
       "No Display Assigned\r\n\r\nUse SETTINGS -> OPTIONS to assign a value to this area."
       "\r\n\r\n"},
      {203, "Sonvera Report|*.SVM"},
      {534,
       "This settings used for the calibration before the measurement will also be used for the "
       "calibration  after the end of the measurement:"},
      {785,
       "\r\n\r\nThe use of positive correction-factors will increase the\r\ninfluence of "
       "enviromental noise in the measurement.\r\n\r\nCANCEL:  Exit the calculation of "
       "correction factors\r\nREPEAT:  Change the measurement location and try again\r\nIGNORE:  "
       "Still use the current correction factors"},
      {823, "of the whole measurement"},
      {840, "Sonvera User Preset|*.sup"},
      {844, "Sonvera Default|*.svl"},
      {846, "User preset: "},
      {954, "Printer still working"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetLangText(c.index, kLangEnglish), c.text) << c.index;
}

TEST(LangTable, AboutAndWelcomeTextsNameTheLibrariesAndDisclaimers) {
  for (int lang : {kLangGerman, kLangEnglish}) {
    const std::string about = GetLangText(95, lang);
    // Position 0 asks for the title at the very start, in both languages; the library names below
    // may stand anywhere in the text.
    EXPECT_EQ(about.rfind("Sonvera 2019\r\n\r\n", 0), 0u) << lang;
    for (const char* lib : {"Qt 6", "ALSA", "JACK", "PulseAudio", "libgcrypt", "libmicrohttpd"}) {
      EXPECT_NE(about.find(lib), std::string::npos) << lang << " " << lib;
    }
    // These two names must not occur in the text in either language.
    EXPECT_EQ(about.find("ASIO"), std::string::npos) << lang;
    EXPECT_EQ(about.find("Graphics32"), std::string::npos) << lang;
    const std::string welcome = GetLangText(568, lang);
    EXPECT_NE(welcome.find("Sonvera Pro"), std::string::npos) << lang;
    EXPECT_NE(welcome.find("\r\n\r\n"), std::string::npos) << lang;
  }
  EXPECT_NE(GetLangText(95, kLangEnglish)
                .find("NO LIABILITY IS TAKEN FOR ANY KIND OF DAMAGE, CAUSED BY THE USE OF THIS "
                      "SOFTWARE OR BY ITS MALEFUNCTION.\r\nNO GURANTEE IS GIVEN THAT THE RESULTS "
                      "SHOWN BY THIS SOFTWARE ARE CORRECT AND/OR BINDING IN LAW."),
            std::string::npos);
  // The welcome text must begin with this passage and may go on after it, while the about text
  // above only has to contain its disclaimer somewhere.
  EXPECT_EQ(GetLangText(568, kLangEnglish)
                .rfind("Sonvera Pro welcomes You.\r\n\r\nNO LIABILITY is take for any kind of "
                       "damage, caused by the use of this softwar or by its malefunction.\r\nNo "
                       "gurantee is given that the results shown by this software are correct "
                       "and/or binding in law.\r\n",
                       0),
            0u);
}

// Placeholders must survive translation, or formatting a German message
// would read an argument that is not there.
TEST(LangTable, BothLanguagesHaveTheSamePlaceholders) {
  // Counts occurrences that do not overlap by searching on two characters after each hit. In "a %s
  // b %s" the hits are at 2 and 7; the next search starts at 9, the end of the text, and finds
  // nothing, so the count is 2.
  auto count = [](const std::string& s, const char* ph) {
    int n = 0;
    for (auto pos = s.find(ph); pos != std::string::npos; pos = s.find(ph, pos + 2)) ++n;
    return n;
  };
  // Only the numbers of %s and %d are compared, row by row. A translation that swaps the order of
  // a %s and a %d would pass here, so the order needs care when a row is edited.
  for (int i = 0; i < kLangTextCount; ++i) {
    const std::string en = GetLangText(i, kLangEnglish);
    const std::string de = GetLangText(i, kLangGerman);
    EXPECT_EQ(count(en, "%s"), count(de, "%s")) << i;
    EXPECT_EQ(count(en, "%d"), count(de, "%d")) << i;
  }
}

// German is chosen for the language "de" alone or with the country DE, whatever follows after a
// dot or an @. Other countries such as de_AT give English, and "deu" shows that a name merely
// beginning with "de" is not enough. The empty name gives English too.
TEST(StartLanguage, LocaleNames) {
  const std::vector<std::pair<const char*, int>> cases = {
      {"de_DE.UTF-8", kLangGerman}, {"de_DE", kLangGerman},
      {"de_DE@euro", kLangGerman},  {"de", kLangGerman},
      {"de.UTF-8", kLangGerman},    {"de_AT.UTF-8", kLangEnglish},
      {"de_CH", kLangEnglish},      {"en_US.UTF-8", kLangEnglish},
      {"C", kLangEnglish},          {"POSIX", kLangEnglish},
      {"", kLangEnglish},           {"fr_FR", kLangEnglish},
      {"deu", kLangEnglish},
  };
  for (const auto& [name, lang] : cases) EXPECT_EQ(LanguageForLocaleName(name), lang) << name;
}

// Clears the variables that decide the message language and restores them at the end of the test,
// also when an ASSERT leaves it early. It has to be created before the test sets a variable of its
// own.
class EnvironmentGuard {
 public:
  EnvironmentGuard() {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      // The value is copied because the pointer from getenv need not survive a later setenv or
      // unsetenv. An empty optional marks a variable that was not set, which differs from one set
      // to an empty text.
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(name);
    }
  }
  ~EnvironmentGuard() {
    // saved_ was filled in the order of kNames, so the same index belongs to the same variable in
    // both.
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) {
        setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }

 private:
  // Listed from the strongest to the weakest; a variable missing here would let the user's own
  // setting leak into the tests.
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

// Each step sets a stronger variable to the other language than the one in force, so the answer
// changes only if the stronger one really wins: LANG, then LC_MESSAGES, then LC_ALL.
TEST(StartLanguage, SystemLanguageFollowsTheMessageLocalePrecedence) {
  EnvironmentGuard guard;
  // With none of the three set the answer is English.
  EXPECT_EQ(SystemUiLanguage(), kLangEnglish);
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(SystemUiLanguage(), kLangGerman);
  setenv("LC_MESSAGES", "en_GB.UTF-8", 1);
  EXPECT_EQ(SystemUiLanguage(), kLangEnglish);
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  EXPECT_EQ(SystemUiLanguage(), kLangGerman);
  // An empty value counts as not set.
  setenv("LC_ALL", "", 1);
  // The choice falls back by one step to LC_MESSAGES, which is en_GB; falling through to LANG
  // would give German.
  EXPECT_EQ(SystemUiLanguage(), kLangEnglish);
}

TEST(StartLanguage, StoredSettingWinsWhenValid) {
  EnvironmentGuard guard;
  // A German system makes the fallback visible: where German comes out for a missing or invalid
  // setting, it came from LANG.
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(ChooseStartLanguage(kLangEnglish), kLangEnglish);
  EXPECT_EQ(ChooseStartLanguage(kLangGerman), kLangGerman);
  EXPECT_EQ(ChooseStartLanguage(std::nullopt), kLangGerman);
  // -1 is the value for not chosen, so storing it counts the same as having no setting.
  EXPECT_EQ(ChooseStartLanguage(-1), kLangGerman);
  // A stored value that names no language would make every text
  // "Invalid Language"; the system language decides instead.
  EXPECT_EQ(ChooseStartLanguage(0), kLangGerman);
  EXPECT_EQ(ChooseStartLanguage(3), kLangGerman);
  setenv("LANG", "en_US.UTF-8", 1);
  // The same kind of invalid value now gives English, so the fallback follows the system and is
  // not fixed to German.
  EXPECT_EQ(ChooseStartLanguage(7), kLangEnglish);
}

}  // namespace
}  // namespace sv
