#include "signals.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <abacor/abacor.h>

#include "formula_runner.h"
#include "newest_bar_provider.h"

namespace abacor_backtest {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The engine's tolerance for zero: the float 1e-7 widened to double.
constexpr double kConditionTolerance = static_cast<double>(1e-7f);

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

int32_t IndexOf(const std::vector<std::string>& names, const std::string& wanted) {
  for (size_t i = 0; i < names.size(); ++i)
    if (SameNameIgnoringCase(names[i], wanted)) return static_cast<int32_t>(i);
  return -1;
}

std::string Listed(const std::vector<std::string>& names) {
  std::string s;
  for (const auto& n : names) s += (s.empty() ? "" : ", ") + n;
  return s.empty() ? "none" : s;
}

// An output named by an option, or the first of the default names present.
// The output that serves as `what` (the buy signal ...): the one an option chose, or the
// first of the default names present.
bool Resolve(const std::vector<std::string>& names, const std::string& chosen, const char* what,
             const std::vector<const char*>& defaults, int32_t* index, std::string* error) {
  if (!chosen.empty()) {
    *index = IndexOf(names, chosen);
    if (*index >= 0) return true;
    *error =
        "the formula has no output named \"" + chosen + "\" for the " + what + "; its outputs are " + Listed(names);
    return false;
  }
  for (const char* d : defaults) {
    *index = IndexOf(names, d);
    if (*index >= 0) return true;
  }
  std::string wanted;
  for (const char* d : defaults) wanted += (wanted.empty() ? "" : " or ") + std::string(d);
  *error = "the formula has no output named " + wanted + " for the " + what +
           " (name the signals, e.g. BUY:CROSS(MA(C,5),MA(C,20)); SELL:CROSS(MA(C,20),MA(C,5)); or choose the " +
           "outputs with the buy and sell options); its outputs are " + Listed(names);
  return false;
}

// An order price is a positive number.
double UsablePrice(double v, bool valid) { return valid && std::isfinite(v) && v > 0 ? v : kNaN; }

// Published values are read a block at a time, so the buffers stay in cache.
constexpr int32_t kReadBlock = 8192;

// Reads output `output` over [first, last] and hands each block to convert(first, count, values, valid).
template <class Convert>
bool ReadBlocks(IIndexCalculator* calc, int32_t output, int32_t first, int32_t last, const Convert& convert) {
  double values[kReadBlock];
  bool valid[kReadBlock];
  for (int32_t from = first; from <= last; from += kReadBlock) {
    const int32_t count = std::min(kReadBlock, last - from + 1);
    if (!calc->GetOutputValues(output, from, from + count - 1, values, valid)) return false;
    convert(from, count, values, valid);
  }
  return true;
}

bool ReadFlags(IIndexCalculator* calc, int32_t output, int32_t first, int32_t last, std::vector<uint8_t>* flags) {
  uint8_t* out = flags->data();
  // A cell without a value reads as a NaN (the no-value marker), which compares false: it fires nothing.
  return ReadBlocks(calc, output, first, last, [out](int32_t from, int32_t count, const double* v, const bool*) {
    for (int32_t k = 0; k < count; ++k) out[from + k] = std::fabs(v[k]) > kConditionTolerance;
  });
}

bool ReadPrices(IIndexCalculator* calc, int32_t output, int32_t first, int32_t last, std::vector<double>* prices) {
  if (output < 0) return true;
  double* out = prices->data();
  return ReadBlocks(calc, output, first, last, [out](int32_t from, int32_t count, const double* v, const bool* valid) {
    for (int32_t k = 0; k < count; ++k) out[from + k] = UsablePrice(v[k], valid[k]);
  });
}

int32_t BarCount(IIndexDataProvider* bars) {
  int32_t n = 0;
  return bars && bars->GetTotalBarCount(&n) ? n : 0;
}

}  // namespace

bool FindSignalOutputs(const abacor_host::FormulaRunner& runner, const Options& options, SignalOutputs* out,
                       std::string* error) {
  IIndexParser* parser = runner.Parser();
  std::vector<std::string> names;
  for (const auto& name : runner.OutputNames()) names.push_back(name.text);
  SignalOutputs found;
  if (!Resolve(names, options.buy, "buy signal", {"BUY", "ENTERLONG"}, &found.buy, error)) return false;
  if (!Resolve(names, options.sell, "sell signal", {"SELL", "EXITLONG"}, &found.sell, error)) return false;
  if (!options.buyPrice.empty() && !Resolve(names, options.buyPrice, "buy price", {}, &found.buyPrice, error))
    return false;
  if (!options.sellPrice.empty() && !Resolve(names, options.sellPrice, "sell price", {}, &found.sellPrice, error))
    return false;
  for (int32_t i : {found.buy, found.sell, found.buyPrice, found.sellPrice}) {
    bool drawn = false;
    if (i >= 0 && parser->IsDrawFunctionOutput(i, &drawn) && drawn) {
      *error = "output " + names[i] + " is a drawing, not a line of values";
      return false;
    }
  }
  *out = found;
  return true;
}

void PrepareSignals(int32_t n, const SignalOutputs& outputs, Signals* out) {
  const size_t count = static_cast<size_t>(std::max(n, 0));
  out->buy.assign(count, 0);
  out->sell.assign(count, 0);
  out->buyPrice.assign(outputs.buyPrice >= 0 ? count : 0, kNaN);
  out->sellPrice.assign(outputs.sellPrice >= 0 ? count : 0, kNaN);
}

bool ReadSignals(IIndexCalculator* calc, int32_t first, int32_t last, const SignalOutputs& outputs, Signals* out) {
  return ReadFlags(calc, outputs.buy, first, last, &out->buy) &&
         ReadFlags(calc, outputs.sell, first, last, &out->sell) &&
         ReadPrices(calc, outputs.buyPrice, first, last, &out->buyPrice) &&
         ReadPrices(calc, outputs.sellPrice, first, last, &out->sellPrice);
}

bool HindsightSignals(abacor_host::FormulaRunner* runner, IIndexDataProvider* bars, const SignalOutputs& outputs,
                      Signals* out) {
  const int32_t n = BarCount(bars);
  if (n < 1 || !runner->Calculate(bars, 0, n - 1)) return false;
  PrepareSignals(n, outputs, out);
  return ReadSignals(runner->Calculator(), 0, n - 1, outputs, out);
}

bool WalkForwardSignals(abacor_host::FormulaRunner* runner, IIndexDataProvider* bars, const SignalOutputs& outputs,
                        Signals* out) {
  const int32_t n = BarCount(bars);
  if (n < 1) return false;
  NewestBarProvider newest(bars);
  IIndexCalculator* calc = runner->Calculator();
  if (!calc->SetDataProvider(&newest)) return false;
  bool whole = false, forward = false;
  runner->Parser()->GetRecalcAll(&whole);
  runner->Parser()->GetExtendForward(&forward);
  whole = whole || forward;
  PrepareSignals(n, outputs, out);
  bool ok = true;
  for (int32_t b = 0; b < n && ok; ++b) {
    newest.SetNewest(b);
    if (!whole) {
      // Each bar is calculated once, when it is the newest, and never again: it is read at the end.
      ok = calc->Calculate(b, b, false);
      continue;
    }
    // A formula that needs whole recalculations gets every bar again, as a live chart does, and
    // the newest bar is read as it stands now.
    ok = calc->Calculate(0, b, true) && calc->PublishResults() && ReadSignals(calc, b, b, outputs, out);
  }
  if (ok && !whole) ok = calc->PublishResults() && ReadSignals(calc, 0, n - 1, outputs, out);
  // The calculator must not keep a provider that goes away here.
  calc->SetDataProvider(bars);
  return ok;
}

}  // namespace abacor_backtest
