"""An independent backtest: a plain loop over the bars, written apart from
the library's simulator, from the rules as the README states them.

It takes the signals as `Formula.run` gives them (the formula is the engine's
business, the trading is ours to check) and returns the trades and the equity
per bar, which must equal what `Formula.backtest` reports.
"""
import math

import numpy as np

TOLERANCE = float(np.float32(1e-7))  # the engine's zero for a condition


def fires(values):
    v = np.asarray(values, dtype=np.float64)
    return ~np.isnan(v) & (np.abs(v) > TOLERANCE)


def usable_prices(values):
    v = np.asarray(values, dtype=np.float64)
    return np.where(np.isfinite(v) & (v > 0), v, np.nan)


class Trade:
    def __init__(self, **fields):
        self.__dict__.update(fields)


def backtest(bars, buy, sell, buy_price=None, sell_price=None, fill="next-open", fee_bps=0.0, min_fee=0.0,
             slippage_bps=0.0, lot=1.0, min_hold=0, size=1.0, capital=1000000.0, stop_loss=0.0, take_profit=0.0,
             trailing=0.0):
    o = bars["open"].to_numpy(float)
    h = bars["high"].to_numpy(float)
    lo = bars["low"].to_numpy(float)
    c = bars["close"].to_numpy(float)
    n = len(c)
    rate = fee_bps / 10000.0
    up_slip = 1.0 + slippage_bps / 10000.0
    down_slip = 1.0 - slippage_bps / 10000.0

    def fee(value):
        return max(value * rate, min_fee) if value > 0 else 0.0

    state = {"cash": float(capital), "pos": None, "want_exit": False, "buy_next_open": False, "skipped": 0}
    trades, equity = [], []

    def affordable(shares, px, budget):
        value = shares * px
        return value + fee(value) <= budget

    def buy_now(bar, price, at_open):
        px = price * up_slip
        budget = state["cash"] * size
        count = math.floor(budget / (px * lot)) if budget > 0 else 0
        while count > 0 and not affordable(count * lot, px, budget):
            count -= 1
        if count <= 0:
            state["skipped"] += 1
            return
        shares = count * lot
        value = shares * px
        f = fee(value)
        state["cash"] -= value + f
        state["pos"] = {"bar": bar, "price": price, "shares": shares, "paid": value + f,
                        "costs": f + (value - shares * price), "peak": price,
                        "stops_from": bar if at_open else bar + 1}
        state["want_exit"] = False

    def sell_now(bar, price, reason):
        p = state["pos"]
        px = price * down_slip
        value = p["shares"] * px
        f = fee(value)
        state["cash"] += value - f
        trades.append(Trade(entry_bar=p["bar"], entry_price=p["price"], exit_bar=bar, exit_price=price,
                            shares=p["shares"], costs=p["costs"] + f + (p["shares"] * price - value),
                            profit=value - f - p["paid"], exit_reason=reason))
        state["pos"] = None
        state["want_exit"] = False

    def may_sell(bar):
        return bar - state["pos"]["bar"] >= min_hold

    def order_fill(bar, price):
        before = c[bar - 1] if bar > 0 else o[bar]
        if price >= before:  # a level above: met on the way up
            return o[bar] if o[bar] >= price else (price if h[bar] >= price else None)
        return o[bar] if o[bar] <= price else (price if lo[bar] <= price else None)

    def stops(bar):
        p = state["pos"]
        floor_level, why = -math.inf, "stop-loss"
        if stop_loss > 0:
            floor_level = p["price"] * (1.0 - stop_loss / 100.0)
        if trailing > 0 and p["peak"] * (1.0 - trailing / 100.0) > floor_level:
            floor_level, why = p["peak"] * (1.0 - trailing / 100.0), "trailing"
        ceiling = p["price"] * (1.0 + take_profit / 100.0) if take_profit > 0 else math.inf
        if o[bar] <= floor_level:
            sell_now(bar, o[bar], why)
        elif o[bar] >= ceiling:
            sell_now(bar, o[bar], "take-profit")
        elif lo[bar] <= floor_level:
            sell_now(bar, floor_level, why)
        elif h[bar] >= ceiling:
            sell_now(bar, ceiling, "take-profit")

    has_stops = stop_loss > 0 or take_profit > 0 or trailing > 0
    for b in range(n):
        priced_buy = buy_price is not None and buy[b] and not np.isnan(buy_price[b])
        priced_sell = sell_price is not None and sell[b] and not np.isnan(sell_price[b])
        if fill == "next-open":
            if state["pos"] and state["want_exit"] and may_sell(b):
                sell_now(b, o[b], "signal")
            if state["buy_next_open"] and state["pos"] is None:
                buy_now(b, o[b], True)
            state["buy_next_open"] = False
        if has_stops and state["pos"] and b >= state["pos"]["stops_from"] and may_sell(b):
            stops(b)
        if priced_sell and state["pos"]:
            if not may_sell(b):
                state["want_exit"] = True
            else:
                at = order_fill(b, sell_price[b])
                if at is not None:
                    sell_now(b, at, "signal")
        if priced_buy and state["pos"] is None:
            at = order_fill(b, buy_price[b])
            if at is not None:
                buy_now(b, at, at == o[b])
        plain_sell = sell[b] and not priced_sell
        plain_buy = buy[b] and not priced_buy
        if fill == "close":
            if state["pos"] and (plain_sell or state["want_exit"]):
                if may_sell(b):
                    sell_now(b, c[b], "signal")
                else:
                    state["want_exit"] = True
            if plain_buy and state["pos"] is None:
                buy_now(b, c[b], False)
        else:
            if plain_sell and state["pos"]:
                state["want_exit"] = True
            state["buy_next_open"] = bool(plain_buy) and b < n - 1
        p = state["pos"]
        equity.append(state["cash"] + p["shares"] * c[b] if p else state["cash"])
        if p and b >= p["stops_from"]:
            p["peak"] = max(p["peak"], h[b])
    p = state["pos"]
    if p:
        trades.append(Trade(entry_bar=p["bar"], entry_price=p["price"], exit_bar=n - 1, exit_price=c[n - 1],
                            shares=p["shares"], costs=p["costs"], profit=p["shares"] * c[n - 1] - p["paid"],
                            exit_reason="open"))
    return trades, np.array(equity), state["skipped"]


def statistics(equity, trades, dates, capital):
    """A few statistics the textbook way, with pandas-like numpy calls."""
    e = np.asarray(equity, dtype=float)
    r = e[1:] / e[:-1] - 1.0
    years = (dates[-1] - dates[0]).total_seconds() / (365.25 * 86400)
    per_year = math.sqrt(len(r) / years)
    sd = r.std(ddof=1)
    downside = math.sqrt(np.mean(np.minimum(r, 0.0) ** 2))
    peak = np.maximum.accumulate(e)
    closed = [t for t in trades if t.exit_reason != "open"]
    wins = [t.profit for t in closed if t.profit > 0]
    losses = [t.profit for t in closed if t.profit < 0]
    return {
        "total_return": e[-1] / capital - 1.0,
        "max_drawdown": float(np.max(1.0 - e / peak)),
        "sharpe": r.mean() / sd * per_year if sd > 0 else math.nan,
        "sortino": r.mean() / downside * per_year if downside > 0 else math.nan,
        "trades": float(len(closed)),
        "win_rate": len(wins) / len(closed) if closed else math.nan,
        "profit_factor": sum(wins) / -sum(losses) if losses else (math.inf if wins else math.nan),
    }
