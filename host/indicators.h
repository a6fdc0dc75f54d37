/*
 * Holds the fixed table of standard indicators. Each row carries a name, a title, a reading guide,
 * the formula text and up to four parameters with their usual values and ranges. Being an inline
 * constexpr array, the table has one definition shared by every file that includes this header,
 * and a static_assert pins its row count at 23. FindIndicator picks a row by name,
 * IndicatorDefaults turns its parameters into the pairs a compile takes, and IndicatorsJson
 * exports every row with only the parameter slots that have a name.
 */
#pragma once
// The standard indicators that ship with the host: the classic formulas a
// trader picks by name, written in the formula language with their usual
// parameters. The command line (`abacor run --indicator`), the chart page,
// the Python package and the language reference all read this one table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace abacor_host {

// One tunable parameter of an indicator. The formula refers to it by this name, as MACD's formula
// uses SHORT, LONG and MID, so the name and the formula text must agree.
struct IndicatorParam {
  // Slots an entry leaves out are value-initialized, so their name is null. IndicatorDefaults and
  // IndicatorsJson skip a null name rather than stopping at it.
  const char* name;         // as the formula writes it (upper case); null ends the list
  // Stored as float to match the parameter values FormulaRunner::Compile takes; IndicatorDefaults
  // passes it on unchanged.
  float value;              // the usual value
  // IndicatorsJson exports both bounds. The usual value lies between them, as MACD's SHORT 12 lies
  // within 2 to 200.
  float min, max;           // a sensible range for a control
  // Exported under "description" in the JSON for each parameter.
  const char* description;  // what it sets
};

// Four slots fit the longest lists in the table, as MA and BBI use all four. An entry with a fifth
// parameter would not compile, since the array has room for only four.
constexpr size_t kMaxIndicatorParams = 4;

// One table row. Its strings are literals and the table has static storage, so the pointer
// FindIndicator returns stays valid for the whole run.
struct Indicator {
  // FindIndicator matches it in any case, so "macd" finds "MACD".
  const char* name;         // what traders call it, upper case: "MACD"
  const char* title;        // the name spelled out
  const char* description;  // what it shows and how it is read
  // Parameter names stay symbolic in the text. Compiling it with the pairs from IndicatorDefaults
  // gives the indicator with its usual values, while a caller may pass other values under the same
  // names.
  const char* formula;      // the formula text, one statement per line
  // Parameters in the order IndicatorDefaults and the JSON list them. Slots past the last are
  // zeroed, so KDJ fills three and leaves the fourth with a null name and zero value and bounds.
  IndicatorParam params[kMaxIndicatorParams];
};

// clang-format off
inline constexpr Indicator kIndicators[] = {
    {"MA", "Moving averages",
     "Simple moving averages of the close over four periods. A close above a rising average, and a short "
     "average above a long one, mark an up trend.",
     "MA1:MA(CLOSE,N1);\nMA2:MA(CLOSE,N2);\nMA3:MA(CLOSE,N3);\nMA4:MA(CLOSE,N4);",
     {{"N1", 5, 1, 250, "first period"}, {"N2", 10, 1, 250, "second period"},
      {"N3", 20, 1, 250, "third period"}, {"N4", 60, 1, 250, "fourth period"}}},
    {"EMA", "Exponential moving averages",
     "Exponential moving averages of the close over two periods (weight 2/(N+1) on the newest close). They "
     "follow the price more closely than simple averages.",
     "EMA1:EMA(CLOSE,N1);\nEMA2:EMA(CLOSE,N2);",
     {{"N1", 12, 1, 250, "short period"}, {"N2", 50, 1, 250, "long period"}}},
    {"MACD", "Moving average convergence divergence",
     "DIF is the short exponential average of the close minus the long one, DEA the exponential average of DIF, "
     "and MACD twice their difference, drawn as bars. DIF crossing above DEA is read as a buy signal, below as "
     "a sell signal.",
     "DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);\nDEA:EMA(DIF,MID);\nMACD:(DIF-DEA)*2,COLORSTICK;",
     {{"SHORT", 12, 2, 200, "short period"}, {"LONG", 26, 2, 200, "long period"},
      {"MID", 9, 2, 200, "signal period"}}},
    {"KDJ", "Stochastic oscillator KDJ",
     "RSV places the close within the range of the last N bars (0 at the lowest low, 100 at the highest high); "
     "K smooths RSV, D smooths K, and J = 3K - 2D runs ahead of both. Above 80 is read as overbought, below 20 "
     "as oversold.",
     "RSV:=(CLOSE-LLV(LOW,N))/(HHV(HIGH,N)-LLV(LOW,N))*100;\nK:SMA(RSV,M1,1);\nD:SMA(K,M2,1);\nJ:3*K-2*D;",
     {{"N", 9, 1, 100, "range period"}, {"M1", 3, 2, 30, "smoothing of K"}, {"M2", 3, 2, 30, "smoothing of D"}}},
    {"RSI", "Relative strength index",
     "The share of the rises in all moves of the close, in percent, with Wilder's smoothing over three periods. "
     "Above 70 (80) is read as overbought, below 30 (20) as oversold.",
     "LC:=REF(CLOSE,1);\nRSI1:SMA(MAX(CLOSE-LC,0),N1,1)/SMA(ABS(CLOSE-LC),N1,1)*100;\n"
     "RSI2:SMA(MAX(CLOSE-LC,0),N2,1)/SMA(ABS(CLOSE-LC),N2,1)*100;\n"
     "RSI3:SMA(MAX(CLOSE-LC,0),N3,1)/SMA(ABS(CLOSE-LC),N3,1)*100;",
     {{"N1", 6, 2, 120, "first period"}, {"N2", 12, 2, 250, "second period"}, {"N3", 24, 2, 500, "third period"}}},
    {"BOLL", "Bollinger bands",
     "A moving average of the close with bands P population standard deviations above and below it. The bands "
     "widen as the price grows more volatile; a close outside a band is an unusually large move.",
     "MID:MA(CLOSE,N);\nUPPER:MID+P*STDP(CLOSE,N);\nLOWER:MID-P*STDP(CLOSE,N);",
     {{"N", 20, 5, 300, "period"}, {"P", 2, 1, 10, "width in standard deviations"}}},
    {"WR", "Williams %R",
     "Where the close stands below the highest high of the last N bars, in percent of the range: 0 at the "
     "high, 100 at the low. Below 20 is read as overbought, above 80 as oversold.",
     "WR1:100*(HHV(HIGH,N1)-CLOSE)/(HHV(HIGH,N1)-LLV(LOW,N1));\n"
     "WR2:100*(HHV(HIGH,N2)-CLOSE)/(HHV(HIGH,N2)-LLV(LOW,N2));",
     {{"N1", 10, 2, 100, "first period"}, {"N2", 6, 2, 100, "second period"}}},
    {"CCI", "Commodity channel index",
     "The typical price (high + low + close) / 3 minus its N-bar average, divided by 0.015 times its mean "
     "absolute deviation. Above 100 is read as overbought, below -100 as oversold.",
     "TYP:=(HIGH+LOW+CLOSE)/3;\nCCI:(TYP-MA(TYP,N))*1000/(15*AVEDEV(TYP,N));",
     {{"N", 14, 2, 100, "period"}}},
    {"ATR", "Average true range",
     "The true range (the bar's high to low, stretched to the previous close when the bar gaps) and its simple "
     "average over N bars: how far the price moves in a bar.",
     "MTR:MAX(MAX(HIGH-LOW,ABS(REF(CLOSE,1)-HIGH)),ABS(REF(CLOSE,1)-LOW));\nATR:MA(MTR,N);",
     {{"N", 14, 2, 100, "period"}}},
    {"DMI", "Directional movement index",
     "PDI and MDI are the upward and downward moves of the last N bars in percent of their true range; ADX "
     "averages how far apart they are, ADXR averages ADX with its value M bars ago. PDI above MDI is an up "
     "trend, and a rising ADX a strong one.",
     "MTR:=SUM(MAX(MAX(HIGH-LOW,ABS(HIGH-REF(CLOSE,1))),ABS(LOW-REF(CLOSE,1))),N);\nHD:=HIGH-REF(HIGH,1);\n"
     "LD:=REF(LOW,1)-LOW;\nDMP:=SUM(IF(HD>0 AND HD>LD,HD,0),N);\nDMM:=SUM(IF(LD>0 AND LD>HD,LD,0),N);\n"
     "PDI:DMP*100/MTR;\nMDI:DMM*100/MTR;\nADX:MA(ABS(MDI-PDI)/(MDI+PDI)*100,M);\nADXR:(ADX+REF(ADX,M))/2;",
     {{"N", 14, 2, 90, "period of the moves"}, {"M", 6, 2, 60, "period of ADX"}}},
    {"OBV", "On-balance volume",
     "The running total of the volume, added on bars that close up and subtracted on bars that close down, and "
     "its M-bar average. OBV rising with the price confirms the move.",
     "VA:=IF(CLOSE>REF(CLOSE,1),VOL,IF(CLOSE<REF(CLOSE,1),-VOL,0));\nOBV:SUM(VA,BARSCOUNT(CLOSE)+1);\n"
     "MAOBV:MA(OBV,M);",
     {{"M", 30, 2, 100, "period of the average"}}},
    {"BIAS", "Bias ratio",
     "How far the close stands from its moving average, in percent of the average, over three periods. Large "
     "deviations tend to be followed by a return towards the average.",
     "BIAS1:(CLOSE-MA(CLOSE,N1))/MA(CLOSE,N1)*100;\nBIAS2:(CLOSE-MA(CLOSE,N2))/MA(CLOSE,N2)*100;\n"
     "BIAS3:(CLOSE-MA(CLOSE,N3))/MA(CLOSE,N3)*100;",
     {{"N1", 6, 2, 250, "first period"}, {"N2", 12, 2, 250, "second period"}, {"N3", 24, 2, 250, "third period"}}},
    {"ROC", "Rate of change",
     "The change of the close over N bars in percent, and its M-bar average. Crossing zero marks a change of "
     "direction.",
     "ROC:100*(CLOSE-REF(CLOSE,N))/REF(CLOSE,N);\nMAROC:MA(ROC,M);",
     {{"N", 12, 2, 120, "period"}, {"M", 6, 2, 60, "period of the average"}}},
    {"TRIX", "Triple exponential average",
     "The change, in percent, of the close smoothed three times by an N-bar exponential average, and its M-bar "
     "average. The triple smoothing filters out short moves.",
     "MTR:=EMA(EMA(EMA(CLOSE,N),N),N);\nTRIX:(MTR-REF(MTR,1))/REF(MTR,1)*100;\nMATRIX:MA(TRIX,M);",
     {{"N", 12, 3, 100, "smoothing period"}, {"M", 9, 2, 100, "period of the average"}}},
    {"SAR", "Parabolic stop and reverse",
     "A stop that trails the price and accelerates as the trend makes new extremes: it starts STEP percent and "
     "grows by STEP percent up to LIMIT percent. The trend turns when the price crosses the stop.",
     "PSAR:SAR(N,STEP,LIMIT),CIRCLEDOT;",
     {{"N", 10, 1, 100, "look-back of the first stop"}, {"STEP", 2, 1, 10, "acceleration step in percent"},
      {"LIMIT", 20, 5, 100, "highest acceleration in percent"}}},
    {"DMA", "Difference of moving averages",
     "The short moving average of the close minus the long one, and the M-bar average of that difference. DIF "
     "crossing above DIFMA is read as a buy signal.",
     "DIF:MA(CLOSE,N1)-MA(CLOSE,N2);\nDIFMA:MA(DIF,M);",
     {{"N1", 10, 2, 60, "short period"}, {"N2", 50, 2, 250, "long period"}, {"M", 10, 2, 100, "period of DIFMA"}}},
    {"MTM", "Momentum",
     "The close minus the close N bars ago, and its M-bar average.",
     "MTM:CLOSE-REF(CLOSE,N);\nMAMTM:MA(MTM,M);",
     {{"N", 12, 2, 120, "period"}, {"M", 6, 2, 60, "period of the average"}}},
    {"PSY", "Psychological line",
     "The share of the last N bars that closed above the bar before, in percent, and its M-bar average. Above "
     "75 is read as overbought, below 25 as oversold.",
     "PSY:COUNT(CLOSE>REF(CLOSE,1),N)/N*100;\nPSYMA:MA(PSY,M);",
     {{"N", 12, 2, 100, "period"}, {"M", 6, 2, 100, "period of the average"}}},
    {"VR", "Volume ratio",
     "The volume of the last N bars that closed up against the volume of those that closed down (unchanged "
     "bars count half to each), in percent, and its M-bar average.",
     "TH:=SUM(IF(CLOSE>REF(CLOSE,1),VOL,0),N);\nTL:=SUM(IF(CLOSE<REF(CLOSE,1),VOL,0),N);\n"
     "TQ:=SUM(IF(CLOSE=REF(CLOSE,1),VOL,0),N);\nVR:100*(TH*2+TQ)/(TL*2+TQ);\nMAVR:MA(VR,M);",
     {{"N", 26, 5, 300, "period"}, {"M", 6, 2, 100, "period of the average"}}},
    {"ARBR", "Sentiment and willingness",
     "AR compares the highs and lows of the last N bars with their opens, BR with the previous closes, both in "
     "percent. Around 100 is balance; high values mark an overheated market.",
     "AR:SUM(HIGH-OPEN,N)/SUM(OPEN-LOW,N)*100;\n"
     "BR:SUM(MAX(0,HIGH-REF(CLOSE,1)),N)/SUM(MAX(0,REF(CLOSE,1)-LOW),N)*100;",
     {{"N", 26, 2, 300, "period"}}},
    {"BBI", "Bull and bear index",
     "The mean of four moving averages of the close. The close above BBI is read as strength, below as "
     "weakness.",
     "BBI:(MA(CLOSE,M1)+MA(CLOSE,M2)+MA(CLOSE,M3)+MA(CLOSE,M4))/4;",
     {{"M1", 3, 1, 100, "first period"}, {"M2", 6, 1, 100, "second period"}, {"M3", 12, 1, 100, "third period"},
      {"M4", 24, 1, 100, "fourth period"}}},
    {"MFI", "Money flow index",
     "A relative strength index of the typical price weighted by volume over N bars. Above 80 is read as "
     "overbought, below 20 as oversold.",
     "TYP:=(HIGH+LOW+CLOSE)/3;\nV1:=SUM(IF(TYP>REF(TYP,1),TYP*VOL,0),N)/SUM(IF(TYP<REF(TYP,1),TYP*VOL,0),N);\n"
     "MFI:100-(100/(1+V1));",
     {{"N", 14, 2, 100, "period"}}},
    {"VOL", "Volume",
     "The volume as bars and its moving averages over two periods.",
     "VOLUME:VOL,VOLSTICK;\nMAVOL1:MA(VOL,M1);\nMAVOL2:MA(VOL,M2);",
     {{"M1", 5, 1, 250, "first period"}, {"M2", 10, 1, 250, "second period"}}},
};
// clang-format on
static_assert(sizeof(kIndicators) / sizeof(kIndicators[0]) == 23, "the standard indicators");

// The indicator of a name in any case; null when there is none.
const Indicator* FindIndicator(std::string_view name);

// The parameters with their usual values, in the table's order.
std::vector<std::pair<std::string, float>> IndicatorDefaults(const Indicator& indicator);

// Every indicator for a JSON answer: [{name, title, description, formula,
// params: [{name, value, min, max, description}]}], in the table's order.
nlohmann::json IndicatorsJson();

}  // namespace abacor_host
