#include "settings/FestivalOptions.h"

#include <fmt/format.h>

#include "festival/MessageSchema.h"
#include "festival/MqttEndpoint.h"
#include "texts/LangText.h"

namespace sv {

std::string FestivalText(FestivalPageText t, int language) {
  const bool de = language == kLangGerman;
  switch (t) {
    case FestivalPageText::Group:
      return de ? "Festivalansicht (MQTT-Broker)" : "Festival view (MQTT broker)";
    case FestivalPageText::On:
      return de ? "Messwerte an den Broker senden" : "Publish to the broker";
    case FestivalPageText::Broker:
      return de ? "Broker" : "Broker";
    case FestivalPageText::BrokerHint:
      return "mqtt://user@host:1883";
    case FestivalPageText::Password:
      return de ? "Passwort" : "Password";
    case FestivalPageText::PasswordKept:
      return de ? "(aus der Passwortdatei)" : "(from the password file)";
    case FestivalPageText::PasswordFile:
      return de ? "Passwortdatei" : "Password file";
    case FestivalPageText::CaFile:
      return de ? "CA-Zertifikat (mqtts://)" : "CA certificate (mqtts://)";
    case FestivalPageText::Browse:
      return "...";
    case FestivalPageText::MeterId:
      return de ? "Messgeräte-Kennung" : "Meter id";
    case FestivalPageText::MeterIdHint:
      return festival::DefaultMeterId();
    case FestivalPageText::MeterName:
      return de ? "Name in der Festivalansicht" : "Name on the festival page";
    case FestivalPageText::MeterNameHint:
      return de ? "(die Kennung)" : "(the id)";
    case FestivalPageText::PasswordWhere:
      return de ? "Ein hier eingegebenes Passwort wird nicht in den Einstellungen gespeichert, "
                  "sondern in einer Datei neben ihnen, die nur Sie lesen können."
                : "A password typed here is not kept in the settings but in a file beside "
                  "them that only you can read.";
    case FestivalPageText::PasswordNote:
      return de ? "Ein hier eingegebenes Passwort wird nicht in den Einstellungen gespeichert, "
                  "sondern in der Datei {} (nur für Sie lesbar)."
                : "A password typed here is not kept in the settings but in the file {} "
                  "(readable by you only).";
  }
  return {};
}

FestivalOptionsValues FestivalOptionsFromSettings(const ProgramSettings& s) {
  FestivalOptionsValues v;
  v.choice = FestivalChoiceOf(s);
  return v;
}

bool FestivalBrokerValid(const std::string& url) {
  return url.empty() || festival::ParseMqttUrl(url).ok();
}

bool FestivalMeterIdValid(const std::string& id) {
  return id.empty() || festival::ValidMeterId(id);
}

FestivalOptionsApplied ApplyFestivalOptions(ProgramSettings& s, const FestivalOptionsValues& v,
                                            const std::filesystem::path& passwordFolder,
                                            int language) {
  const bool de = language == kLangGerman;
  FestivalOptionsApplied r;
  auto warn = [&r](const std::string& text) {
    if (!r.warning.empty()) r.warning += "\r\n";
    r.warning += text;
  };
  const FestivalChoice before = FestivalChoiceOf(s);
  FestivalChoice c = v.choice;
  std::string password = v.password;
  if (auto e = festival::ParseMqttUrl(c.broker); !c.broker.empty() && !e) {
    warn((de ? "Die Broker-Adresse wurde nicht übernommen: " : "The broker URL was not taken: ") +
         e.error());
    c.broker = before.broker;
  } else if (e && !e->password.empty()) {
    // A password in the URL leaves it for the password file.
    if (password.empty()) password = e->password;
    c.broker = UrlWithoutPassword(c.broker);
  }
  if (!FestivalMeterIdValid(c.meterId)) {
    warn(de ? fmt::format("Die Messgeräte-Kennung \"{}\" wurde nicht übernommen: erlaubt sind 1 "
                          "bis 64 Buchstaben, Ziffern, '.', '_' und '-'.",
                          c.meterId)
            : fmt::format("The meter id \"{}\" was not taken: use 1 to 64 letters, digits, '.', "
                          "'_' or '-'.",
                          c.meterId));
    c.meterId = before.meterId;
  }
  if (!password.empty()) {
    const std::filesystem::path file = passwordFolder / kFestivalPasswordFileName;
    if (const Status st = WritePasswordFile(file, password); st) {
      c.passwordFile = file.string();
      r.note = fmt::format(fmt::runtime(FestivalText(FestivalPageText::PasswordNote, language)),
                           file.string());
    } else {
      warn(st.error());
    }
  }
  StoreFestivalChoice(c, s);
  return r;
}

}  // namespace sv
