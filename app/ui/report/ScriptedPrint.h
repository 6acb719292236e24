#pragma once

#include <string>
#include <vector>

namespace sv {

// `Sv2019 --print FILE.svm --pdf OUT.pdf [--lang de|en] [--parts log,values,graph]`:
// renders the printed protocol of a measurement file into a PDF file and
// ends, without a window, the single-instance lock or audio.
bool IsScriptedPrint(const std::vector<std::string>& args);
// Runs it; errors go to stderr. The exit code: 0 done, 1 the file could not
// be read or the PDF not written, 2 wrong arguments.
int RunScriptedPrint(const std::vector<std::string>& args);

}  // namespace sv
