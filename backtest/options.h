#pragma once
// What a backtest assumes about orders, costs and sizing. The command line
// (--fee-bps 3) and Python (fee_bps=3) set the same options by the names of
// one table, so both run the same backtest.
#include <cstdint>
#include <string>

namespace abacor_backtest {

// When an order made from a signal at a bar's close fills.
enum class Fill : int32_t {
  kNextOpen,  // at the next bar's open: what a trader acting on the close could get
  kClose,     // at the signal bar's own close
};

struct Options {
  std::string buy, sell;            // signal outputs; empty: BUY and SELL, or ENTERLONG and EXITLONG
  std::string buyPrice, sellPrice;  // outputs carrying an order price; empty: none
  Fill fill = Fill::kNextOpen;
  double feeBps = 0;       // fee per side, basis points of the traded value
  double minFee = 0;       // the least fee per side
  double slippageBps = 0;  // buys fill this much above the price, sells below it
  double lot = 1;          // shares are bought in whole lots
  int32_t minHold = 0;     // bars a position is held before it may be sold (1: next-day settlement)
  double size = 1;         // fraction of the available cash an entry spends
  double capital = 1000000;
  double stopLoss = 0;       // percent below the entry price; 0: none
  double takeProfit = 0;     // percent above the entry price; 0: none
  double trailing = 0;       // percent below the highest high since the entry; 0: none
  bool walkForward = false;  // walk forward even when no function looks at later bars
};

// The kinds of value an option takes.
enum class OptionKind : int32_t { kName, kNumber, kWhole, kFill, kFlag };

enum class OptionId : int32_t {
  kBuy,
  kSell,
  kBuyPrice,
  kSellPrice,
  kFill,
  kFeeBps,
  kMinFee,
  kSlippageBps,
  kLot,
  kMinHold,
  kSize,
  kCapital,
  kStopLoss,
  kTakeProfit,
  kTrailing,
  kWalkForward,
};

// One option: its name (the command line writes --name, Python name_with_underscores),
// what it takes and the range a number must lie in.
struct OptionSpec {
  OptionId id;
  const char* name;
  OptionKind kind;
  double low, high;  // numbers: low < value <= high when lowOpen, else low <= value <= high
  bool lowOpen;
  bool highOpen;
  const char* help;
};

const OptionSpec* OptionSpecs();
int32_t OptionSpecCount();
// The option of a name, "fee-bps" or "fee_bps"; null when there is none.
const OptionSpec* FindOption(const std::string& name);

// Sets an option from its text ("3", "close", "1" for a flag). `shown` is the
// name as the caller's user wrote it, for the message; false with a message
// when the text is not a value the option takes.
bool SetOption(Options* options, const OptionSpec& spec, const std::string& text, const std::string& shown,
               std::string* error);

// number := what strtod reads, the whole text, finite
bool ParseNumber(const std::string& text, double* out);

}  // namespace abacor_backtest
