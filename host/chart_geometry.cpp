/*
 * Chooses axis tick steps and their labels, and builds a pane's mapping from chart coordinates to
 * pixels. The constructor fixes the bar slots and a padded value range and keeps the unpadded
 * values. SetLogScale uses those unpadded values to rebuild the bounds in log10.
 */
#include "chart_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace abacor_host {

// Example: a span of 3.4 over 5 ticks gives raw 0.68 and p 0.1. Multiples 0.1, 0.2 and 0.5 fall
// short of 0.68, so the step is 1.0.
double NiceStep(double span, int count) {
  double raw = span / count;
  double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * p >= raw) return m * p;
  return 10 * p;
}

std::string FormatTick(double v, double step) {
  char buf[32];
  // A step of 0.05 gives ceil(1.30) = 2 decimals. Steps of 1 or more get none, and at most 6
  // decimals are written.
  int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
  std::snprintf(buf, sizeof buf, "%.*f", std::min(decimals, 6), v);
  return buf;
}

PaneGeometry::PaneGeometry(const PlotRect& plot, int32_t firstBar, int32_t lastBar, double minValue, double maxValue,
                           bool exact)
    : plot_(plot), firstBar_(firstBar), lastBar_(std::max(lastBar, firstBar)) {
  if (!std::isfinite(minValue) || !std::isfinite(maxValue) || minValue > maxValue) {
    minValue = 0;
    maxValue = 1;
  }
  // Leave a margin so that lines on the extremes stay visible; a flat range gets a unit span.
  double span = maxValue - minValue;
  // A flat range at 100 gets a pad of max(5, 1) = 5 and shows 95..105. An exact flat range is
  // still padded.
  double pad = span > 0 ? span * 0.05 : std::max(std::fabs(maxValue) * 0.05, 1.0);
  if (exact && span > 0) pad = 0;
  rawMin_ = minValue;
  rawMax_ = maxValue;
  exact_ = exact;
  minValue_ = minValue - pad;
  maxValue_ = maxValue + pad;
  barWidth_ = plot_.width / (lastBar_ - firstBar_ + 1);
}

bool PaneGeometry::SetLogScale(bool log) {
  if (log_ == log) return true;
  if (!log) {
    *this = PaneGeometry(plot_, firstBar_, lastBar_, rawMin_, rawMax_, exact_);
    return true;
  }
  if (!(rawMin_ > 0) || !(rawMax_ >= rawMin_)) return false;
  const double lo = std::log10(rawMin_), hi = std::log10(rawMax_);
  const double span = hi - lo;
  // A flat range gets 0.01 of a decade on either side.
  const double pad = exact_ && span > 0 ? 0 : (span > 0 ? span * 0.05 : 0.01);
  logMin_ = lo - pad;
  logMax_ = hi + pad;
  minValue_ = std::pow(10.0, logMin_);
  maxValue_ = std::pow(10.0, logMax_);
  log_ = true;
  return true;
}

}  // namespace abacor_host
