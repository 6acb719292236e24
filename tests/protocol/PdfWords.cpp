#include "tests/protocol/PdfWords.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "tests/protocol/ProtocolFixtures.h"

namespace sv::test {
namespace {

double Attribute(const std::string& tag, const std::string& name) {
  const std::string key = name + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string::npos) return 0;
  const char* first = tag.data() + at + key.size();
  double v = 0;
  std::from_chars(first, tag.data() + tag.size(), v);
  return v;
}

// The few entities pdftotext writes.
std::string Unescape(std::string s) {
  const std::pair<const char*, const char*> entities[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
  for (const auto& [from, to] : entities) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
      s.replace(at, std::char_traits<char>::length(from), to);
  }
  return s;
}

}  // namespace

std::vector<std::vector<PdfWord>> PdfPage::Lines() const {
  std::vector<PdfWord> sorted = words;
  std::sort(sorted.begin(), sorted.end(),
            [](const PdfWord& a, const PdfWord& b) { return a.yMin + a.yMax < b.yMin + b.yMax; });
  std::vector<std::vector<PdfWord>> lines;
  double centre = -1e9, height = 0;
  for (const PdfWord& w : sorted) {
    const double c = (w.yMin + w.yMax) / 2;
    if (lines.empty() || std::fabs(c - centre) > height / 2) {
      lines.emplace_back();
      centre = c;
      height = w.yMax - w.yMin;
    }
    lines.back().push_back(w);
  }
  for (auto& l : lines)
    std::sort(l.begin(), l.end(),
              [](const PdfWord& a, const PdfWord& b) { return a.xMin < b.xMin; });
  return lines;
}

std::string PdfPage::Text() const {
  std::string out;
  for (const auto& line : Lines())
    for (const PdfWord& w : line) {
      if (!out.empty()) out += ' ';
      out += w.text;
    }
  return out;
}

std::vector<PdfPage> ReadPdfWords(const std::filesystem::path& pdf) {
  const std::filesystem::path html = pdf.string() + ".bbox.html";
  std::vector<PdfPage> pages;
  if (RunProgram({"pdftotext", "-enc", "UTF-8", "-bbox", pdf.string(), html.string()}) != 0)
    return pages;
  const std::string s = ReadText(html);
  std::error_code ec;
  std::filesystem::remove(html, ec);
  std::size_t at = 0;
  while ((at = s.find('<', at)) != std::string::npos) {
    const std::size_t end = s.find('>', at);
    if (end == std::string::npos) break;
    const std::string tag = s.substr(at, end - at + 1);
    if (tag.rfind("<page ", 0) == 0) {
      PdfPage& p = pages.emplace_back();
      p.width = Attribute(tag, "width");
      p.height = Attribute(tag, "height");
    } else if (tag.rfind("<word ", 0) == 0 && !pages.empty()) {
      const std::size_t close = s.find("</word>", end);
      PdfWord w;
      w.xMin = Attribute(tag, "xMin");
      w.yMin = Attribute(tag, "yMin");
      w.xMax = Attribute(tag, "xMax");
      w.yMax = Attribute(tag, "yMax");
      w.text = Unescape(s.substr(end + 1, close - end - 1));
      pages.back().words.push_back(std::move(w));
    }
    at = end + 1;
  }
  return pages;
}

bool RenderPdfPage(const std::filesystem::path& pdf, int page, int dpi,
                   const std::filesystem::path& png) {
  // pdftoppm names its output <root>.png with -singlefile.
  std::filesystem::path root = png;
  root.replace_extension();
  return RunProgram({"pdftoppm", "-png", "-singlefile", "-r", std::to_string(dpi), "-f",
                     std::to_string(page), "-l", std::to_string(page), pdf.string(),
                     root.string()}) == 0;
}

}  // namespace sv::test
