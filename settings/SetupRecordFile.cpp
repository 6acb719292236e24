#include "settings/SetupRecordFile.h"

#include <filesystem>
#include <string>

#include "app/core/MeasurementSession.h"
#include "data/TDaten.h"
#include "platform/OperatorNotices.h"
#include "texts/LangText.h"

namespace sv {

bool SaveSetupRecord(MeasurementSession& session, OperatorNotices& notices) {
  const std::filesystem::path& file = session.Folders().defaultDatenDatei;
  if (file.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const FileStatus st = session.SetupData().SaveToFile(file);
  if (st) return true;
  const bool german = CurrentLanguage() == kLangGerman;
  std::string text = GetLangText(919);
  if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, file.string());
  text += "\r\n\r\n" + st.error() + "\r\n\r\n";
  text += german ? "Die Einstellungen gelten bis zum Programmende. Bitte prüfen Sie, ob der Ordner "
                   "existiert und beschreibbar ist, und bestätigen Sie den Dialog erneut."
                 : "The settings stay in force until the program ends. Please check that the "
                   "folder exists and can be written to, then confirm the dialog again.";
  notices.Notify(NoticeKind::Warning, GetLangText(101), text);
  return false;
}

}  // namespace sv
