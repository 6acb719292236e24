#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/TDateTime.h"

namespace sv {

class TDaten;

// The descriptive texts of a report as the report data dialog edits them:
// the single-line header texts and the two memos as lists of lines. The
// dialog is filled from this and read back into it; these functions hold
// its rules.
struct ReportTexts {
  std::string veranstaltung;        // edVAName
  std::string veranstalter;         // edVeranstalter
  std::string location1;            // edVAOrt1
  std::string location2;            // edVAOrt2
  std::string adresse;              // edVAAnschrift
  std::string plz;                  // edVAPLZ
  std::string ort;                  // edVAOrt
  std::string zeitraum;             // edVAZeit
  std::string messFirma;            // edMessFA
  std::string unterzeichner;        // edUnterzeichnung
  std::string paKontakt;            // edPATel
  std::string paTeam;               // edPATeam
  std::vector<std::string> ablauf;  // mAblauf: the event description
  std::vector<std::string> pa;      // mPA: the sound system
};

// The most characters each line edit takes: the dialog's limit, or the
// record's field where that is smaller (the town).
struct ReportFieldLimit {
  const char* objectName;
  std::string ReportTexts::*text;
  std::size_t maxChars;
};
extern const ReportFieldLimit kReportFieldLimits[12];

inline constexpr std::size_t kHintLines = 25;     // lines of the event description
inline constexpr std::size_t kPALines = 8;        // lines the sound-system memo takes
inline constexpr std::size_t kPAStoredLines = 6;  // lines the report stores and shows
inline constexpr std::size_t kMemoLineChars = 100;

// The texts to show for `d`: every single-line text; the non-empty
// sound-system lines; the 25 hint lines in order (empty ones within kept,
// empty ones at the end left out).
ReportTexts ReadReportTexts(const TDaten& d);
// Stores `t` into `d` (OK): every single-line text; hint lines 0 ... 24 get
// the memo's line of the same number or an empty text; the first six
// sound-system lines likewise, the last two stay as they are.
void StoreReportTexts(const ReportTexts& t, TDaten& d);
// The hint lines alone, as the hints editor stores them.
void StoreHintLines(const std::vector<std::string>& lines, TDaten& d);
// The non-empty hint lines of `d`, as the hints editor shows them.
std::vector<std::string> NonEmptyHintLines(const TDaten& d);

// What the import page takes from an earlier file.
enum class ImportKind { SoundSystem = 0, Event = 1, All = 2 };
// Fills the texts of `kind` from `from` into `into`: the sound system (the
// operators, the measuring company, phone or mail, the signatory, the
// non-empty sound-system lines) and/or the event (organiser, location,
// town, postal code, street, name, period, the non-empty hint lines).
void ImportReportTexts(const TDaten& from, ImportKind kind, ReportTexts& into);
// The page a finished import shows: the sound system for its own import,
// otherwise the event.
int ImportPage(ImportKind kind);
// The preview of an import from `fileName` (without folder) whose header is
// `header`: lines ending in "\r\n".
std::string ImportPreview(const std::string& fileName, const TDaten& header, ImportKind kind,
                          const FormatSettings& format, int language);
// Whether a path chosen in the import tree is a file to import from: a
// file whose extension is ".svm" in any case.
bool IsImportFile(const std::string& path, bool isFile);

// A memo kept within what the record stores: at most `maxLines` lines, each
// of at most `maxChars` characters of Windows-1252.
struct MemoLimit {
  std::vector<std::string> lines;
  bool changed = false;       // the memo must show `lines` instead
  bool tooManyLines = false;  // lines were dropped (the dialog says so once)
  std::string hint;           // why a character was refused, or empty
};
MemoLimit LimitMemoLines(std::vector<std::string> lines, std::size_t maxLines, std::size_t maxChars,
                         int language);

}  // namespace sv
