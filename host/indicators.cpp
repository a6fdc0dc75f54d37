/*
 * Looks up the shared indicator table by name in any case, turns an indicator's parameter slots
 * into the name-value pairs a compile takes, and renders the whole table as JSON. Both list
 * builders skip parameter slots whose name is null.
 */
#include "indicators.h"

#include <cctype>

namespace abacor_host {
namespace {

// Compares characters in upper case, and both strings must end together, so "MA" does not match
// "MACD".
bool SameName(std::string_view a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return i == a.size() && !b[i];
}

}  // namespace

const Indicator* FindIndicator(std::string_view name) {
  for (const Indicator& indicator : kIndicators)
    if (SameName(name, indicator.name)) return &indicator;
  return nullptr;
}

std::vector<std::pair<std::string, float>> IndicatorDefaults(const Indicator& indicator) {
  std::vector<std::pair<std::string, float>> params;
  // Slots left out of an entry's initializer have a null name and are skipped, so CCI yields one
  // pair.
  for (const IndicatorParam& p : indicator.params)
    if (p.name) params.emplace_back(p.name, p.value);
  return params;
}

nlohmann::json IndicatorsJson() {
  nlohmann::json all = nlohmann::json::array();
  for (const Indicator& indicator : kIndicators) {
    nlohmann::json params = nlohmann::json::array();
    for (const IndicatorParam& p : indicator.params) {
      if (!p.name) continue;
      params.push_back(
          {{"name", p.name}, {"value", p.value}, {"min", p.min}, {"max", p.max}, {"description", p.description}});
    }
    all.push_back({{"name", indicator.name},
                   {"title", indicator.title},
                   {"description", indicator.description},
                   {"formula", indicator.formula},
                   {"params", params}});
  }
  return all;
}

}  // namespace abacor_host
