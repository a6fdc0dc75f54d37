#pragma once
// Which functions of a formula look at later bars: their value on a bar can
// change when later bars arrive (ZIG, REFX, PEAK ...) or they read the whole
// calculated range (CURRBARSCOUNT, ISLASTBAR ...). On history such a formula
// sees what no trader could have seen at the time.
#include <string>
#include <vector>

namespace abacor_backtest {

// The functions the formula text calls that look at later bars, upper case, in
// the order they first appear; comments {...} and quoted texts are skipped.
std::vector<std::string> LookAheadFunctions(const std::string& formula);

}  // namespace abacor_backtest
