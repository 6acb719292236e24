#include "festival/FestivalTexts.h"

#include <fmt/format.h>

#include "texts/LangText.h"

namespace sv::festival {

bool ConnectionFailure::Refused() const {
  switch (reason) {
    case FailureReason::UnknownHost:
    case FailureReason::BadCredentials:
    case FailureReason::NotAuthorised:
    case FailureReason::ClientIdRejected:
    case FailureReason::BrokerRefused:
    case FailureReason::Tls:
      return true;
    case FailureReason::Unreachable:
    case FailureReason::NoAnswer:
    case FailureReason::Lost:
      break;
  }
  return false;
}

std::string FailureText(const ConnectionFailure& f, int language) {
  const bool de = language == kLangGerman;
  const std::string detail = f.detail.empty() ? "" : " (" + f.detail + ")";
  const std::string& b = f.broker;
  switch (f.reason) {
    case FailureReason::UnknownHost:
      return de ? fmt::format(
                      "Der MQTT-Broker {} ist nicht erreichbar: der Rechnername ist "
                      "unbekannt.",
                      b)
                : fmt::format("The MQTT broker {} cannot be reached: the host name is not known.",
                              b);
    case FailureReason::Unreachable:
      return de ? fmt::format("Der MQTT-Broker {} ist nicht erreichbar{}.", b, detail)
                : fmt::format("The MQTT broker {} cannot be reached{}.", b, detail);
    case FailureReason::NoAnswer:
      return de ? fmt::format("Der MQTT-Broker {} antwortet nicht.", b)
                : fmt::format("The MQTT broker {} does not answer.", b);
    case FailureReason::BadCredentials:
      return de ? fmt::format(
                      "Der MQTT-Broker {} hat die Verbindung abgelehnt: Benutzername oder "
                      "Passwort falsch.",
                      b)
                : fmt::format(
                      "The MQTT broker {} refused the connection: wrong user name or "
                      "password.",
                      b);
    case FailureReason::NotAuthorised:
      return de ? fmt::format(
                      "Der MQTT-Broker {} hat die Verbindung abgelehnt: nicht berechtigt "
                      "(Benutzername und Passwort prüfen).",
                      b)
                : fmt::format(
                      "The MQTT broker {} refused the connection: not authorised (check "
                      "the user name and password).",
                      b);
    case FailureReason::ClientIdRejected:
      return de ? fmt::format("Der MQTT-Broker {} hat die Client-Kennung abgelehnt{}.", b, detail)
                : fmt::format("The MQTT broker {} refused the client id{}.", b, detail);
    case FailureReason::BrokerRefused:
      return de ? fmt::format("Der MQTT-Broker {} hat die Verbindung abgelehnt{}.", b, detail)
                : fmt::format("The MQTT broker {} refused the connection{}.", b, detail);
    case FailureReason::Tls:
      return de ? fmt::format(
                      "Der MQTT-Broker {}: die TLS-Verbindung ist gescheitert{} "
                      "(CA-Datei prüfen).",
                      b, detail)
                : fmt::format(
                      "The MQTT broker {}: the TLS connection failed{} (check the CA "
                      "file).",
                      b, detail);
    case FailureReason::Lost:
      return de ? fmt::format("Die Verbindung zum MQTT-Broker {} ist abgerissen{}.", b, detail)
                : fmt::format("The connection to the MQTT broker {} was lost{}.", b, detail);
  }
  return b;
}

std::string ConnectionStateText(const ConnectionState& s, int language) {
  const bool de = language == kLangGerman;
  const std::string head = de ? "Festivalansicht: " : "Festival view: ";
  const TimeParts t = DecodeTime(s.since);
  const std::string hhmm = fmt::format("{:02}:{:02}", t.hour, t.minute);
  switch (s.kind) {
    case ConnectionKind::Off:
      return head + (de ? "aus" : "off");
    case ConnectionKind::Connected:
      return head + (de ? "verbunden" : "connected");
    case ConnectionKind::Connecting:
      return head + (de ? "Verbindungsaufbau seit " : "connecting since ") + hhmm;
    case ConnectionKind::Reconnecting:
      return head + (de ? "neue Verbindung seit " : "reconnecting since ") + hhmm;
  }
  return head;
}

std::string QueueDropText(std::uint64_t messages, int language) {
  return language == kLangGerman
             ? fmt::format(
                   "Festivalansicht: {} älteste ungesendete Nachrichten verworfen "
                   "(Warteschlange über 100 MB)",
                   messages)
             : fmt::format("Festival view: {} oldest unsent messages dropped (queue over 100 MB)",
                           messages);
}

}  // namespace sv::festival
