// A skin's colour table: "name #RRGGBB" or "name #RRGGBBAA" lines; '#'
// starts a comment line.
#pragma once

#include <map>
#include <string>

#include "showcase/platform/render/draw_list.h"

namespace render {

class Palette {
 public:
  // Lines that are not a name and a colour are skipped.
  static Palette Load(const std::string& path);
  static Palette Parse(const std::string& text);
  // A colour the table lacks shows as magenta, so it cannot go unnoticed.
  Rgba Get(const std::string& name) const;
  bool Has(const std::string& name) const { return m_colours.count(name) != 0; }
  bool Empty() const { return m_colours.empty(); }

 private:
  std::map<std::string, Rgba> m_colours;
};

// "#RRGGBB" or "#RRGGBBAA"; false for anything else.
bool ParseColour(const std::string& text, Rgba* colour);

}  // namespace render
