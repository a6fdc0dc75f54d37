/*
 * Describes every backtest option in one table, kSpecs, with its id, name, kind, range and help.
 * FindOption matches a name with '_' read as '-', and SetOption checks a text against the spec's
 * kind before writing it into Options through SetName, SetNumber or the fill and flag cases.
 * Number texts must pass ParseNumber (the whole text, finite) and InRange, and a whole option must
 * also have no fraction. The messages for out-of-range numbers are built by RangeText from the
 * same low, high and openness fields, so the text a user sees follows the table.
 */
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace abacor_backtest {
namespace {

// An upper bound this large has RangeText name only the lower bound.
constexpr double kHuge = 1e15;

constexpr OptionSpec kSpecs[] = {
    {OptionId::kBuy, "buy", OptionKind::kName, 0, 0, false, false,
     "the output whose nonzero value opens a position (default BUY or ENTERLONG)"},
    {OptionId::kSell, "sell", OptionKind::kName, 0, 0, false, false,
     "the output whose nonzero value closes it (default SELL or EXITLONG)"},
    {OptionId::kBuyPrice, "buy-price", OptionKind::kName, 0, 0, false, false,
     "an output carrying the buy order's price: the order fills on the signal bar when the bar reaches it"},
    {OptionId::kSellPrice, "sell-price", OptionKind::kName, 0, 0, false, false, "the same for the sell order"},
    {OptionId::kFill, "fill", OptionKind::kFill, 0, 0, false, false,
     "next-open (default): a signal at a bar's close fills at the next bar's open; close: at that close"},
    {OptionId::kFeeBps, "fee-bps", OptionKind::kNumber, 0, 10000, false, true,
     "fee per side in basis points of the traded value"},
    {OptionId::kMinFee, "min-fee", OptionKind::kNumber, 0, kHuge, false, false, "the least fee per side"},
    {OptionId::kSlippageBps, "slippage-bps", OptionKind::kNumber, 0, 10000, false, true,
     "buys fill this many basis points above the price, sells below it"},
    {OptionId::kLot, "lot", OptionKind::kNumber, 0, 1e9, true, false,
     "shares are bought in whole lots of this size (100 on the sample's market)"},
    {OptionId::kMinHold, "min-hold", OptionKind::kWhole, 0, 1e6, false, false,
     "bars a position is held before it may be sold (1: next-day settlement)"},
    {OptionId::kSize, "size", OptionKind::kNumber, 0, 1, true, false,
     "the fraction of the available cash an entry spends (default 1: all of it)"},
    {OptionId::kCapital, "capital", OptionKind::kNumber, 0, kHuge, true, false, "starting cash (default 1000000)"},
    {OptionId::kStopLoss, "stop-loss", OptionKind::kNumber, 0, 100, false, true,
     "sell when the price falls this many percent below the entry price (0: no stop)"},
    {OptionId::kTakeProfit, "take-profit", OptionKind::kNumber, 0, 1e6, false, false,
     "sell when the price rises this many percent above the entry price (0: none)"},
    {OptionId::kTrailing, "trailing", OptionKind::kNumber, 0, 100, false, true,
     "sell when the price falls this many percent below the highest high since the entry (0: none)"},
    {OptionId::kWalkForward, "walk-forward", OptionKind::kFlag, 0, 0, false, false,
     "walk forward bar by bar even when no function of the formula looks at later bars"},
};
// Counts the rows against OptionId; SetNumber and SetName select by id, not by row.
static_assert(sizeof(kSpecs) / sizeof(kSpecs[0]) == static_cast<size_t>(OptionId::kWalkForward) + 1,
              "one row per option, in the order of OptionId");

// name := the table's name, with '_' read as '-'
bool SameName(const char* tableName, const std::string& name) {
  size_t i = 0;
  for (; tableName[i] != '\0'; ++i) {
    if (i >= name.size()) return false;
    const char c = name[i] == '_' ? '-' : name[i];
    if (c != tableName[i]) return false;
  }
  return i == name.size();
}

std::string RangeText(const OptionSpec& s) {
  char buf[128];
  // E.g. capital (above 0, no limit) reads "a number above 0", and min-fee reads "a number of at
  // least 0".
  if (s.high >= kHuge)
    std::snprintf(buf, sizeof buf, "a number %s %g", s.lowOpen ? "above" : "of at least", s.low);
  else
    std::snprintf(buf, sizeof buf, "a number %s %g %s %g", s.lowOpen ? "above" : "from", s.low,
                  s.highOpen ? "and below" : (s.lowOpen ? "up to" : "to"), s.high);
  return buf;
}

bool InRange(const OptionSpec& s, double v) {
  // Written as negations so a NaN fails both bounds.
  if (s.lowOpen ? !(v > s.low) : !(v >= s.low)) return false;
  return s.highOpen ? v < s.high : v <= s.high;
}

bool SetNumber(Options* o, OptionId id, double v) {
  switch (id) {
    case OptionId::kFeeBps: o->feeBps = v; return true;
    case OptionId::kMinFee: o->minFee = v; return true;
    case OptionId::kSlippageBps: o->slippageBps = v; return true;
    case OptionId::kLot: o->lot = v; return true;
    // Safe to narrow: SetOption has already checked that the value is whole and within 0 to
    // 1000000.
    case OptionId::kMinHold: o->minHold = static_cast<int32_t>(v); return true;
    case OptionId::kSize: o->size = v; return true;
    case OptionId::kCapital: o->capital = v; return true;
    case OptionId::kStopLoss: o->stopLoss = v; return true;
    case OptionId::kTakeProfit: o->takeProfit = v; return true;
    case OptionId::kTrailing: o->trailing = v; return true;
    // Every id of a number or whole option has a case above, so SetOption never reaches this.
    default: return false;
  }
}

bool SetName(Options* o, OptionId id, const std::string& text) {
  switch (id) {
    case OptionId::kBuy: o->buy = text; return true;
    case OptionId::kSell: o->sell = text; return true;
    case OptionId::kBuyPrice: o->buyPrice = text; return true;
    case OptionId::kSellPrice: o->sellPrice = text; return true;
    // The four name options are the only kName rows, so SetOption never reaches this.
    default: return false;
  }
}

}  // namespace

bool ParseNumber(const std::string& text, double* out) {
  // Needed because strtod on "" stops at the start, which is also the end, and would pass as 0.
  if (text.empty()) return false;
  char* end = nullptr;
  // strtod only sets errno on failure, so it is cleared first; "1e999" is refused through ERANGE.
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // Leading whitespace is read by strtod, but trailing text fails the end check; "inf" and "nan"
  // parse and are refused as not finite.
  if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

const OptionSpec* OptionSpecs() { return kSpecs; }
int32_t OptionSpecCount() { return static_cast<int32_t>(sizeof(kSpecs) / sizeof(kSpecs[0])); }

const OptionSpec* FindOption(const std::string& name) {
  // A linear search; the first row whose name matches wins.
  for (const OptionSpec& s : kSpecs)
    if (SameName(s.name, name)) return &s;
  return nullptr;
}

bool SetOption(Options* options, const OptionSpec& spec, const std::string& text, const std::string& shown,
               std::string* error) {
  switch (spec.kind) {
    case OptionKind::kName:
      // An output name is 1 to 64 bytes; its content is not checked here.
      if (text.empty() || text.size() > 64) {
        *error = shown + " takes an output name, not \"" + text + "\"";
        return false;
      }
      return SetName(options, spec.id, text);
    case OptionKind::kFill:
      // Exactly "next-open" or "close", in lower case.
      if (text != "next-open" && text != "close") {
        *error = shown + " is next-open or close, not \"" + text + "\"";
        return false;
      }
      options->fill = text == "close" ? Fill::kClose : Fill::kNextOpen;
      return true;
    case OptionKind::kFlag:
      // A JSON true arrives as "true" and a JSON 1 as "1" through OptionText, so both switch the
      // flag on.
      if (text != "1" && text != "0" && text != "true" && text != "false") {
        *error = shown + " is true or false, not \"" + text + "\"";
        return false;
      }
      options->walkForward = text == "1" || text == "true";
      return true;
    case OptionKind::kNumber:
    case OptionKind::kWhole: break;
  }
  double v = 0;
  const bool whole = spec.kind == OptionKind::kWhole;
  // E.g. min-hold "2.5" is in range but not whole and is refused, while "1" is accepted.
  if (!ParseNumber(text, &v) || !InRange(spec, v) || (whole && v != std::floor(v))) {
    *error =
        shown + " takes " + (whole ? "a whole number from 0 to 1000000" : RangeText(spec)) + ", not \"" + text + "\"";
    return false;
  }
  return SetNumber(options, spec.id, v);
}

}  // namespace abacor_backtest
