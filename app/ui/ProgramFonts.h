#pragma once

#include <QString>

namespace sv {

// The fonts the program names that a Linux system seldom has get a
// metric-compatible free font in their place: Verdana → DejaVu Sans,
// Arial → Liberation Sans, Comic Sans MS → Comic Neue. Call once after the
// application object exists.
void InstallFontSubstitutes();

// The family actually used for `name`: the name itself when the system has
// it, else its substitute, else the application's default family.
QString ResolveFontFamily(const QString& name);

}  // namespace sv
