#pragma once

// The festival view on the communication page of the program options: the
// broker, the login, the meter's id and name, the texts in both languages,
// the checks while the operator types and what OK does. A password typed on
// the page (or found in the broker URL) is never stored in the settings: it
// goes into a password file beside the settings file, readable by its
// owner only, and the page says so.

#include <filesystem>
#include <string>

#include "app/core/FestivalSettings.h"
#include "app/core/ProgramSettings.h"

namespace sv {

struct FestivalOptionsValues {
  FestivalChoice choice;
  // Typed on the page; empty leaves the password file as it is.
  std::string password;
  bool operator==(const FestivalOptionsValues&) const = default;
};

enum class FestivalPageText {
  Group,          // the group's caption
  On,             // the switch
  Broker,         // the URL's label
  BrokerHint,     // the URL field's placeholder
  Password,       // the password's label
  PasswordKept,   // the password field's placeholder while a password file is set
  PasswordFile,   // the password file's label
  CaFile,         // the CA file's label
  Browse,         // the file buttons
  MeterId,        // the id's label
  MeterIdHint,    // its placeholder: the host name
  MeterName,      // the name's label
  MeterNameHint,  // its placeholder: the id
  PasswordWhere,  // on the page: where a typed password is kept
  PasswordNote,   // after OK: the same with the file's name ({})
};
std::string FestivalText(FestivalPageText t, int language);

// What the page shows: the settings' choice, no password.
FestivalOptionsValues FestivalOptionsFromSettings(const ProgramSettings& s);

// The checks the fields show while the operator types (an empty field is
// no fault: the id and name have defaults, the URL is needed only when on).
bool FestivalBrokerValid(const std::string& url);
bool FestivalMeterIdValid(const std::string& id);

// OK: the choice into the settings. A password typed, or one in the URL,
// is written to kFestivalPasswordFileName in `passwordFolder` (0600) and
// that file is chosen; the URL is stored without it. A URL or id that
// cannot work keeps the one stored before and is said in `warning`;
// `note` says where a password was put.
struct FestivalOptionsApplied {
  std::string note;
  std::string warning;
};
FestivalOptionsApplied ApplyFestivalOptions(ProgramSettings& s, const FestivalOptionsValues& v,
                                            const std::filesystem::path& passwordFolder,
                                            int language);

}  // namespace sv
