#pragma once

// A printed PDF read back as pdftotext -bbox gives it: every page with its
// size and the words on it with their boxes, in points from the top left.

#include <filesystem>
#include <string>
#include <vector>

namespace sv::test {

struct PdfWord {
  std::string text;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

struct PdfPage {
  double width = 0, height = 0;
  std::vector<PdfWord> words;
  // The page's words as lines: words whose vertical centres lie within
  // half a word height of each other, left to right.
  std::vector<std::vector<PdfWord>> Lines() const;
  // All words joined by blanks, in reading order of Lines().
  std::string Text() const;
};

// Runs pdftotext -bbox on `pdf`; an empty list when it fails.
std::vector<PdfPage> ReadPdfWords(const std::filesystem::path& pdf);

// Renders page `page` (1-based) of `pdf` as a PNG of `dpi` into `png`.
bool RenderPdfPage(const std::filesystem::path& pdf, int page, int dpi,
                   const std::filesystem::path& png);

}  // namespace sv::test
