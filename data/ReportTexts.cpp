#include "data/ReportTexts.h"

#include <cctype>

#include "data/TDaten.h"
#include "data/TextFieldCheck.h"
#include "platform/Cp1252.h"
#include "texts/LangText.h"

namespace sv {

const ReportFieldLimit kReportFieldLimits[12] = {
    {"edVAName", &ReportTexts::veranstaltung, 100},
    {"edVeranstalter", &ReportTexts::veranstalter, 100},
    {"edVAOrt1", &ReportTexts::location1, 100},
    {"edVAOrt2", &ReportTexts::location2, 100},
    {"edVAAnschrift", &ReportTexts::adresse, 100},
    {"edVAPLZ", &ReportTexts::plz, 6},
    // The dialog would take 100; the record keeps 60.
    {"edVAOrt", &ReportTexts::ort, 60},
    {"edVAZeit", &ReportTexts::zeitraum, 60},
    {"edMessFA", &ReportTexts::messFirma, 100},
    {"edUnterzeichnung", &ReportTexts::unterzeichner, 60},
    {"edPATel", &ReportTexts::paKontakt, 60},
    {"edPATeam", &ReportTexts::paTeam, 100},
};

namespace {

std::vector<std::string> NonEmpty(std::size_t count, const auto& get) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) {
    std::string t = get(static_cast<int>(i));
    if (!t.empty()) lines.push_back(std::move(t));
  }
  return lines;
}

void FillSoundSystem(const TDaten& d, ReportTexts& t) {
  t.paTeam = d.GetPATeam();
  t.messFirma = d.GetMessFirma();
  t.paKontakt = d.GetPAKontakt();
  t.unterzeichner = d.GetUnterzeichner();
  t.pa = NonEmpty(kPALines, [&](int i) { return d.GetPAText(i); });
}

void FillEvent(const TDaten& d, ReportTexts& t) {
  t.veranstalter = d.GetVeranstalter();
  t.location1 = d.GetLocationText(0);
  t.location2 = d.GetLocationText(1);
  t.ort = d.GetORT();
  t.plz = d.GetPLZ();
  t.adresse = d.GetAdresse();
  t.veranstaltung = d.GetVeranstaltung();
  t.zeitraum = d.GetZeitraum();
}

}  // namespace

ReportTexts ReadReportTexts(const TDaten& d) {
  ReportTexts t;
  FillSoundSystem(d, t);
  FillEvent(d, t);
  for (std::size_t i = 0; i < kHintLines; ++i)
    t.ablauf.push_back(d.GetHinweisText(static_cast<int>(i)));
  while (!t.ablauf.empty() && t.ablauf.back().empty()) t.ablauf.pop_back();
  return t;
}

void StoreHintLines(const std::vector<std::string>& lines, TDaten& d) {
  for (std::size_t i = 0; i < kHintLines; ++i)
    d.SetHinweisText(i < lines.size() ? lines[i] : std::string(), static_cast<int>(i));
}

std::vector<std::string> NonEmptyHintLines(const TDaten& d) {
  return NonEmpty(kHintLines, [&](int i) { return d.GetHinweisText(i); });
}

void StoreReportTexts(const ReportTexts& t, TDaten& d) {
  d.SetVeranstaltung(t.veranstaltung);
  d.SetVeranstalter(t.veranstalter);
  d.SetLocationText(t.location1, 0);
  d.SetLocationText(t.location2, 1);
  d.SetAdresse(t.adresse);
  d.SetPLZ(t.plz);
  d.SetORT(t.ort);
  d.SetZeitraum(t.zeitraum);
  d.SetMessFirma(t.messFirma);
  d.SetUnterzeichner(t.unterzeichner);
  d.SetPAKontakt(t.paKontakt);
  d.SetPATeam(t.paTeam);
  StoreHintLines(t.ablauf, d);
  // The report shows six sound-system lines; the record's last two stay.
  for (std::size_t i = 0; i < kPAStoredLines; ++i)
    d.SetPAText(i < t.pa.size() ? t.pa[i] : std::string(), static_cast<int>(i));
}

void ImportReportTexts(const TDaten& from, ImportKind kind, ReportTexts& into) {
  if (kind == ImportKind::SoundSystem || kind == ImportKind::All) FillSoundSystem(from, into);
  if (kind == ImportKind::Event || kind == ImportKind::All) {
    FillEvent(from, into);
    into.ablauf = NonEmptyHintLines(from);
  }
}

int ImportPage(ImportKind kind) {
  return kind == ImportKind::SoundSystem ? 1 : 0;
}

std::string ImportPreview(const std::string& fileName, const TDaten& header, ImportKind kind,
                          const FormatSettings& format, int language) {
  const std::string br = "\r\n";
  std::string t = fileName + br;
  t += header.GetVeranstaltung() + br + GetLangText(666, language) +
       FormatDateTime(header.GetStartTime(), format) + br + br;
  auto optional = [&](const std::string& s) {
    if (!s.empty()) t += s + br;
  };
  if (kind == ImportKind::Event || kind == ImportKind::All) {
    t += header.GetLocationText(0) + br;
    optional(header.GetLocationText(1));
    optional(header.GetAdresse());
    t += header.GetPLZ() + " " + header.GetORT() + br + br;
  }
  if (kind == ImportKind::SoundSystem || kind == ImportKind::All) {
    t += header.GetPAText(0) + br;
    for (int i = 1; i <= 3; ++i) optional(header.GetPAText(i));
    optional(header.GetPAKontakt());
  }
  return t;
}

bool IsImportFile(const std::string& path, bool isFile) {
  if (!isFile || path.size() < 4) return false;
  const std::string ext = path.substr(path.size() - 4);
  return ext[0] == '.' && std::tolower(static_cast<unsigned char>(ext[1])) == 's' &&
         std::tolower(static_cast<unsigned char>(ext[2])) == 'v' &&
         std::tolower(static_cast<unsigned char>(ext[3])) == 'm';
}

MemoLimit LimitMemoLines(std::vector<std::string> lines, std::size_t maxLines, std::size_t maxChars,
                         int language) {
  MemoLimit m;
  if (lines.size() > maxLines) {
    lines.resize(maxLines);
    m.changed = m.tooManyLines = true;
  }
  for (std::string& line : lines) {
    // Characters the record cannot store are refused, one by one, never
    // stored as "?".
    FieldTextCheck c = CheckFieldText(line, maxChars);
    while (c.problem == FieldTextCheck::Problem::NotStorable) {
      m.hint = FieldTextHint(c, maxChars, language);
      std::string kept;
      std::size_t from = 0;
      for (std::size_t at; (at = line.find(c.character, from)) != std::string::npos;
           from = at + c.character.size())
        kept.append(line, from, at - from);
      kept.append(line, from);
      line = kept;
      m.changed = true;
      c = CheckFieldText(line, maxChars);
    }
    if (Utf8Length(line) > maxChars) {
      std::size_t pos = 0, chars = 0;
      while (pos < line.size() && chars < maxChars) {
        ++pos;
        while (pos < line.size() && (static_cast<unsigned char>(line[pos]) & 0xC0) == 0x80) ++pos;
        ++chars;
      }
      line.resize(pos);
      m.changed = true;
    }
  }
  m.lines = std::move(lines);
  return m;
}

}  // namespace sv
