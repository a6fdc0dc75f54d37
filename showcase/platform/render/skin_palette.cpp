/*
 * Parses a skin palette of named colours, from a file or from text, and looks colours up by name.
 * Unknown names get a fallback colour.
 */
#include "showcase/platform/render/skin_palette.h"

#include <fstream>
#include <sstream>

namespace render {
namespace {
// Get returns this for any name the table lacks.
constexpr Rgba kMissing{255, 0, 255, 255};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// The parse walks hex pairs from index 1; "#FF8000" gives 255, 128 and 0 with alpha left at 255. A
// nine-character text also fills alpha. Any non-hex digit rejects the whole text and leaves colour
// untouched.
bool ParseColour(const std::string& text, Rgba* colour) {
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
  uint8_t bytes[4] = {0, 0, 0, 255};
  for (size_t i = 1, b = 0; i < text.size(); i += 2, ++b) {
    int hi = HexDigit(text[i]);
    int lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[b] = static_cast<uint8_t>(hi * 16 + lo);
  }
  *colour = Rgba{bytes[0], bytes[1], bytes[2], bytes[3]};
  return true;
}

Palette Palette::Load(const std::string& path) {
  // A file that cannot be opened yields empty text, so the palette comes back empty.
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(text.str());
}

Palette Palette::Parse(const std::string& text) {
  Palette palette;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name;
    std::string value;
    if (!(words >> name >> value) || name[0] == '#') continue;
    Rgba colour;
    // A later line with the same name overwrites the earlier colour. An unparsable value leaves
    // any earlier entry as it was.
    if (ParseColour(value, &colour)) palette.m_colours[name] = colour;
  }
  return palette;
}

Rgba Palette::Get(const std::string& name) const {
  auto it = m_colours.find(name);
  return it == m_colours.end() ? kMissing : it->second;
}

}  // namespace render
