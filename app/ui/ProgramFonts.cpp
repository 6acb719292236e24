/*
 * Maps font families through one table that serves two purposes: registering substitutions with
 * Qt, and answering which family a name leads to on this system.
 */
#include "app/ui/ProgramFonts.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

namespace sv {

namespace {
struct Substitute {
  const char* name;
  const char* free;
};
constexpr Substitute kSubstitutes[] = {
    {"Verdana", "DejaVu Sans"},
    {"Arial", "Liberation Sans"},
    {"Comic Sans MS", "Comic Neue"},
};
}  // namespace

void InstallFontSubstitutes() {
  for (const Substitute& s : kSubstitutes)
    QFont::insertSubstitution(QString::fromLatin1(s.name), QString::fromLatin1(s.free));
}

// An installed family is returned in the caller's spelling, as the comparison ignores case. A
// substitute counts only if it is installed itself; otherwise the application's default is used.
QString ResolveFontFamily(const QString& name) {
  const QStringList families = QFontDatabase::families();
  if (families.contains(name, Qt::CaseInsensitive)) return name;
  for (const Substitute& s : kSubstitutes)
    if (name.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0 &&
        families.contains(QLatin1String(s.free), Qt::CaseInsensitive))
      return QString::fromLatin1(s.free);
  return QApplication::font().family();
}

}  // namespace sv
