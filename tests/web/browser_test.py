"""The chart page in headless Chromium: formulas drawn in colours of their own, compile errors
shown, a segment placed with two clicks and dragged, Esc, drag and wheel bursts at mouse speed,
tools saved and loaded back, a tool on a lower pane, undo and redo, the keys, the workspace
restored after a reload, a backtest of a pane's signals, and the layout of a 1000-pixel window.

usage: browser_test.py ABACOR_CLI   (exit 77 when no browser is installed)
"""
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import browser_support
import serve_support

CLI = None

try:
    from selenium import webdriver
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.actions.action_builder import ActionBuilder
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError:
    webdriver = None


def wait_for(predicate, what, timeout=15):
    end = time.time() + timeout
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


class BrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = serve_support.Server(CLI)
        cls.profile = tempfile.mkdtemp(prefix="abacor-chromium-")
        cls.driver = browser_support.start_chromium(cls.profile)
        cls.driver.get(cls.server.base + "/")
        wait_for(lambda: cls.js("return window.abacorTest && abacorTest.idle() && abacorTest.drawn().length === 2"),
                 "the page to start")

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.close()
        shutil.rmtree(cls.profile, ignore_errors=True)

    @classmethod
    def js(cls, script, *args):
        return cls.driver.execute_script(script, *args)

    def settle(self):
        time.sleep(0.05)
        wait_for(lambda: self.js("return abacorTest.idle()"), "the page to finish its requests")

    def api(self, method, path, body=None):
        return self.server.request(method, "/api/sessions/" + self.js("return abacorTest.session()") + path, body)

    # Pointer input at canvas pixel (x, y).
    def pointer(self):
        return ActionBuilder(self.driver)

    def canvas_origin(self):
        r = self.js("const r = document.getElementById('chart').getBoundingClientRect(); return [r.left, r.top];")
        return r[0], r[1]

    def move(self, action, x, y):
        left, top = self.canvas_origin()
        action.pointer_action.move_to_location(int(left + x), int(top + y))

    def click_at(self, x, y):
        a = self.pointer()
        self.move(a, x, y)
        a.pointer_action.click()
        a.perform()
        self.settle()

    def drag(self, x0, y0, x1, y1):
        a = self.pointer()
        self.move(a, x0, y0)
        a.pointer_action.click_and_hold()
        a.perform()
        self.settle()
        for k in range(1, 5):
            b = self.pointer()
            self.move(b, x0 + (x1 - x0) * k / 4, y0 + (y1 - y0) * k / 4)
            b.perform()
            self.settle()
        c = self.pointer()
        c.pointer_action.release()
        c.perform()
        self.settle()

    def mapping(self, pane=0):
        """bar(x) and value(y) of a pane, as the page maps them, and the pane's rectangle."""
        v = self.js("return abacorTest.view()")
        rng = self.js("return abacorTest.scales()")[pane]
        p = self.js("return abacorTest.layout()")[pane]
        lo, hi = rng["min"], rng["max"]
        bw = p["width"] / (v["last"] - v["first"] + 1)
        return (lambda x: (x - p["left"]) / bw - 0.5 + v["first"],
                lambda y: hi - (y - p["top"]) / p["height"] * (hi - lo), p)

    def burst(self, script, *args):
        """Runs input fired from inside the page (async: the script calls done()) and waits for
        the page to settle."""
        self.driver.set_script_timeout(30)
        self.driver.execute_async_script("const done = arguments[arguments.length - 1];" + script, *args)
        self.settle()

    def set_formula(self, pane, text):
        area = self.driver.find_elements(By.CSS_SELECTOR, ".pane-editor .formula")[pane]
        area.send_keys(Keys.CONTROL, "a")
        area.send_keys(Keys.DELETE)
        area.send_keys(text)

    def test_01_page_draws_both_panes_and_offers_every_tool(self):
        buttons = self.driver.find_elements(By.CSS_SELECTOR, "#toolbar button")
        self.assertEqual(len(buttons), 58)
        # Grouped, named in words with a tooltip, each with an icon, no name cut off.
        self.js("document.querySelectorAll('#toolbar details').forEach((d) => { d.open = true; })")
        labels = self.js("return [...document.querySelectorAll('#toolbar button')].map((b) => [b.textContent, "
                         "b.title, b.querySelector('svg path').getAttribute('d').length, "
                         "b.scrollWidth <= b.clientWidth && b.scrollHeight <= b.clientHeight + 1])")
        self.assertIn("Fibonacci retracement", [label for label, _, _, _ in labels])
        for label, title, icon, fits in labels:
            self.assertNotIn("_", label + title)
            self.assertTrue(title.startswith(label + ": "), title)
            self.assertGreater(icon, 5, label)
            self.assertTrue(fits, label)
        groups = self.js("return [...document.querySelectorAll('#toolbar summary')].map((s) => s.textContent)")
        self.assertEqual(groups[:4], ["Lines", "Channels", "Fibonacci", "Gann"])
        drawn = self.js("return abacorTest.drawn()")
        self.assertGreater(drawn[0]["items"], 150)  # candles and two averages over 150 bars
        self.assertGreater(drawn[1]["items"], 150)  # volume columns and their average

    def test_02_a_typed_formula_is_drawn_as_its_line(self):
        self.set_formula(1, "X:MA(CLOSE,3);")
        wait_for(lambda: self.js("const r = abacorTest.result(); return r.panes[1].outputs.length === 1 && "
                                 "r.panes[1].outputs[0].name.toUpperCase() === 'X' && abacorTest.idle()"), "the new formula")
        res = self.js("return abacorTest.result()")
        drawn = self.js("return abacorTest.drawn()")[1]
        close = self.server.request("GET", "/api/bars")[1]["close"]
        view = self.js("return abacorTest.view()")
        first, last = view["first"], min(view["last"], len(close) - 1)
        self.assertEqual(len(drawn["curves"]), 1)
        line = drawn["curves"][0]["points"]
        self.assertEqual(len(line), res["to"] - res["from"] + 1)  # the bars in view and a margin either side
        # The pixel rows of the line are those of a plain 3-bar mean of the closes.
        bar_of, value_of, rect = self.mapping(1)
        for bar in (first, first + 40, last):
            mean = math.fsum(close[bar - 2: bar + 1]) / 3
            x, y = line[bar - res["from"]]
            self.assertAlmostEqual(bar_of(x), bar, places=6)
            self.assertAlmostEqual(value_of(y), mean, delta=1e-6 * mean)
        # And the canvas really shows it: the pixel under a middle point is not background.
        x, y = line[(first + last) // 2 - res["from"]]
        pixel = self.js("return Array.from(document.getElementById('chart').getContext('2d')"
                        ".getImageData(arguments[0] - 1, arguments[1] - 1, 3, 3).data)", int(x), int(y))
        self.assertTrue(any(pixel[i] > 60 for i in range(0, len(pixel), 4)), pixel)

    def test_03_a_mistake_is_shown_with_its_place(self):
        self.set_formula(1, "X:MA(CLOSE,3)+;")
        box = self.driver.find_elements(By.CSS_SELECTOR, ".pane-editor .compile-error")[1]
        wait_for(lambda: box.is_displayed(), "the compile error")
        message = box.find_element(By.CSS_SELECTOR, ".message").text
        status, reply = self.api("PUT", "/panes/1", {"formula": "X:MA(CLOSE,3)+;"})
        self.assertEqual(status, 422)
        c = reply["compile"]
        self.assertEqual(message, f"line {c['line']}, column {c['column']}: {reply['error']}")
        self.assertGreater(len(reply["error"]), 10)
        where = box.find_element(By.CSS_SELECTOR, ".where").text
        self.assertEqual(where, "X:MA(CLOSE,3)+;")
        mark = box.find_element(By.CSS_SELECTOR, "mark").text
        self.assertEqual(mark, "X:MA(CLOSE,3)+;"[c["offset"]])
        self.set_formula(1, "X:MA(CLOSE,3);")
        wait_for(lambda: not box.is_displayed(), "the error to go away")

    def test_04_a_segment_is_placed_dragged_and_esc_cancels(self):
        self.driver.find_element(By.CSS_SELECTOR, "#toolbar button[data-type='1']").click()
        self.settle()
        self.assertIn("point 1 of 2", self.driver.find_element(By.ID, "status").text)
        bar, price, plot = self.mapping()
        x0, y0 = plot["left"] + 200, plot["top"] + 300
        x1, y1 = plot["left"] + 600, plot["top"] + 100
        self.click_at(x0, y0)
        tool = self.js("return abacorTest.placing()")
        self.assertIsNotNone(tool)
        self.assertIn("point 2 of 2", self.driver.find_element(By.ID, "status").text)
        a = self.pointer()
        self.move(a, (x0 + x1) // 2, (y0 + y1) // 2)
        a.perform()
        self.settle()
        preview = self.api("GET", f"/tools/{tool}")[1]
        self.assertEqual(len(preview["points"]), 1)
        self.assertTrue(preview["drawings"], "the preview follows the mouse")
        self.click_at(x1, y1)
        self.assertIsNone(self.js("return abacorTest.placing()"))
        got = self.api("GET", f"/tools/{tool}")[1]
        self.assertTrue(got["complete"])
        for (b, p), (x, y) in zip(got["points"], ((x0, y0), (x1, y1))):
            self.assertAlmostEqual(b, bar(x), delta=1e-3)
            self.assertAlmostEqual(p, price(y), delta=1e-6 * abs(price(y)))
        # Drag the second point.
        x2, y2 = plot["left"] + 700, plot["top"] + 60
        self.drag(x1, y1, x2, y2)
        got = self.api("GET", f"/tools/{tool}")[1]
        self.assertAlmostEqual(got["points"][1][0], bar(x2), delta=1e-3)
        self.assertAlmostEqual(got["points"][1][1], price(y2), delta=1e-6 * abs(price(y2)))
        self.assertAlmostEqual(got["points"][0][0], bar(x0), delta=1e-3)
        # Drag the whole line by its middle.
        mx, my = (x0 + x2) // 2, (y0 + y2) // 2
        self.drag(mx, my, mx + 40, my)
        got = self.api("GET", f"/tools/{tool}")[1]
        self.assertAlmostEqual(got["points"][0][0], bar(x0 + 40), delta=1e-3)
        self.assertAlmostEqual(got["points"][1][0], bar(x2 + 40), delta=1e-3)
        # Esc cancels a placement half done.
        self.driver.find_element(By.CSS_SELECTOR, "#toolbar button[data-type='4']").click()
        self.settle()
        self.click_at(plot["left"] + 100, plot["top"] + 100)
        ray = self.js("return abacorTest.placing()")
        ActionChains(self.driver).send_keys(Keys.ESCAPE).perform()
        self.settle()
        self.assertIsNone(self.js("return abacorTest.placing()"))
        self.assertEqual(self.api("GET", f"/tools/{ray}")[0], 404)
        self.assertEqual(self.api("GET", "")[1]["tools"], 1)

    def test_05_tools_are_saved_and_loaded_back(self):
        before = self.api("GET", "/tools-file")[1]
        self.assertEqual(len(before["tools"]), 1)
        self.driver.find_element(By.ID, "save-tools").click()
        saved = wait_for(lambda: self.js("return abacorTest.lastSaved()"), "the saved file")
        self.assertEqual(json.loads(saved), before)
        # Select the segment by its point and delete it with the Delete key.
        view = self.js("return abacorTest.view()")
        rng = self.js("return abacorTest.scales()")[0]
        plot = self.js("return abacorTest.layout()")[0]
        b, p = before["tools"][0]["points"][0]
        bw = plot["width"] / (view["last"] - view["first"] + 1)
        x = plot["left"] + (b - view["first"] + 0.5) * bw
        y = plot["top"] + (rng["max"] - p) / (rng["max"] - rng["min"]) * plot["height"]
        self.click_at(round(x), round(y))
        self.assertIsNotNone(self.js("return abacorTest.selected()"))
        ActionChains(self.driver).send_keys(Keys.DELETE).perform()
        self.settle()
        self.assertEqual(self.api("GET", "")[1]["tools"], 0)
        path = os.path.join(self.profile, "tools.json")
        with open(path, "w") as f:
            f.write(saved)
        self.driver.find_element(By.ID, "load-tools").send_keys(path)
        wait_for(lambda: self.api("GET", "")[1]["tools"] == 1, "the loaded tools")
        self.settle()
        self.assertEqual(self.api("GET", "/tools-file")[1], before)
        self.assertEqual(len(self.js("return abacorTest.result().tools")), 1)

    def test_06_drag_and_wheel_bursts_follow_the_mouse(self):
        self.js("abacorTest.setView(5300, 5449)")
        self.settle()
        view = self.js("return abacorTest.view()")
        span = view["last"] - view["first"] + 1
        plot = self.js("return abacorTest.layout()[0]")
        bw = plot["width"] / span
        # A 300-pixel drag to the right at 60 moves a second, fired from inside the page.
        self.burst("""
            const c = document.getElementById('chart'), r = c.getBoundingClientRect();
            const lower = abacorTest.layout()[1];
            const y = r.top + lower.top + lower.height / 2, x0 = r.left + 300;
            const ev = (type, x) => new MouseEvent(type, {clientX: x, clientY: y, button: 0, bubbles: true});
            c.dispatchEvent(ev('mousedown', x0));
            let k = 0;
            const step = () => {
              k++;
              c.dispatchEvent(ev('mousemove', x0 + 300 * k / 18));
              if (k < 18) setTimeout(step, 16); else { window.dispatchEvent(ev('mouseup', x0 + 300)); done(); }
            };
            setTimeout(step, 16);""")
        moved = self.js("return abacorTest.view()")
        self.assertEqual(moved["first"], view["first"] - round(300 / bw))
        self.assertEqual(moved["last"] - moved["first"] + 1, span)
        self.assertGreater(round(300 / bw), 40)
        # The answers came for the final view: the records reach over the whole of it.
        res = self.js("return abacorTest.result()")
        self.assertLessEqual(res["from"], moved["first"])
        self.assertGreaterEqual(res["to"], moved["last"])
        # Ten wheel notches at 60 a second zoom out by 1.15 each.
        self.burst("""
            const c = document.getElementById('chart'), r = c.getBoundingClientRect();
            let k = 0;
            const step = () => {
              c.dispatchEvent(new WheelEvent('wheel', {deltaY: 120, clientX: r.left + 400, clientY: r.top + 200,
                                                       bubbles: true, cancelable: true}));
              if (++k < 10) setTimeout(step, 16); else done();
            };
            step();""")
        zoomed = self.js("return abacorTest.view()")
        self.assertAlmostEqual(zoomed["last"] - zoomed["first"] + 1, span * 1.15 ** 10, delta=2)
        # A sideways swipe scrolls and keeps the zoom.
        bw = plot["width"] / (zoomed["last"] - zoomed["first"] + 1)
        self.burst("""
            const c = document.getElementById('chart'), r = c.getBoundingClientRect();
            let k = 0;
            const step = () => {
              c.dispatchEvent(new WheelEvent('wheel', {deltaX: -40, deltaY: 2, clientX: r.left + 400,
                                                       clientY: r.top + 200, bubbles: true, cancelable: true}));
              if (++k < 10) setTimeout(step, 16); else done();
            };
            step();""")
        swiped = self.js("return abacorTest.view()")
        self.assertEqual(swiped["last"] - swiped["first"], zoomed["last"] - zoomed["first"])
        self.assertAlmostEqual(swiped["first"], zoomed["first"] - 400 / bw, delta=1)

    def test_07_every_record_kind_is_drawn(self):
        self.js("abacorTest.setView(5450, 5549)")
        self.settle()
        self.set_formula(1, "M:MA(CLOSE,10);A:MA(CLOSE,3),CIRCLEDOT;B:MA(CLOSE,5),CROSSDOT;DRAWTEXT(CLOSE>OPEN,HIGH,'up');"
                            "DRAWICON(CLOSE<OPEN,LOW,1);STICKLINE(CLOSE>OPEN,OPEN,CLOSE,0.6,0);")
        wait_for(lambda: self.js("const r = abacorTest.result(); return r.panes[1].drawings.length === 6 "
                                 "&& abacorTest.idle()"), "the drawing formula")
        tools = {"tools": [{"type": "arc_bottom", "points": [[5460, 45], [5540, 45], [5500, 40]]}]}
        self.js("return abacorTest.loadTools(arguments[0])", json.dumps(tools))
        self.settle()
        drawn = self.js("return abacorTest.drawn()")
        kinds = {int(k) for k, n in drawn[1]["kinds"].items() if n > 0}
        self.assertEqual(kinds, {1, 3, 4, 5, 6, 7})  # curves, sticks, circles, crosses, texts, icons
        self.assertIn("up", [t.lower() for t in drawn[1]["texts"]])
        tool_kinds = {int(k) for t in drawn[0]["tools"] for k, n in t["kinds"].items() if n > 0}
        self.assertIn(2, tool_kinds)  # the arc is a Bezier curve

    def test_08_a_parameter_control_recalculates(self):
        closes = self.server.request("GET", "/api/bars")[1]["close"]
        self.js("const r = document.querySelector('.param-controls input[data-param=N]');"
                "r.value = 10; r.dispatchEvent(new Event('input'));")
        last = min(self.js("return abacorTest.view().last"), len(closes) - 1)

        def ma20_is_ma10():
            if not self.js("return abacorTest.idle()"):
                return False
            out = self.js("return abacorTest.result().panes[0].outputs.find((o) => o.name === 'MA20')")
            start = self.js("return abacorTest.result().from")
            want = math.fsum(closes[last - 9: last + 1]) / 10
            return abs(out["values"][last - start] - want) < 1e-9 * want

        wait_for(ma20_is_ma10, "the average over the new parameter")
        self.assertEqual(self.api("GET", "")[1]["panes"][0]["params"], [{"name": "N", "value": 10.0}])

    def test_08b_a_standard_indicator_is_picked_from_the_list(self):
        panes = len(self.driver.find_elements(By.CSS_SELECTOR, ".pane-editor"))
        options = self.js("return [...document.querySelectorAll('#add-indicator option')].map((o) => o.value)")
        self.assertEqual(options[:4], ["", "MA", "EMA", "MACD"])
        self.js("const s = document.getElementById('add-indicator'); s.value = 'KDJ';"
                "s.dispatchEvent(new Event('change'));")
        wait_for(lambda: self.js("const r = abacorTest.result(); return abacorTest.idle() && "
                                 f"r.panes.length === {panes + 1} && r.panes[{panes}].outputs.map((o) => o.name)"
                                 ".join() === 'K,D,J'"), "the KDJ pane")
        self.assertEqual(self.js("return document.getElementById('add-indicator').value"), "")
        params = self.driver.find_elements(By.CSS_SELECTOR, ".pane-editor .params")[panes].get_attribute("value")
        self.assertEqual(params, "N=9, M1=3, M2=3")
        self.driver.find_elements(By.CSS_SELECTOR, ".pane-editor .remove-pane")[panes].click()
        wait_for(lambda: self.js(f"return abacorTest.idle() && abacorTest.result().panes.length === {panes}"),
                 "the pane removed")

    def test_09_every_line_has_a_colour_of_its_own(self):
        self.set_formula(1, "DIF:EMA(CLOSE,12)-EMA(CLOSE,26);\nDEA:EMA(DIF,9);")
        wait_for(lambda: self.js("const r = abacorTest.result(); return r.panes[1].outputs.length === 2 && "
                                 "r.panes[1].outputs[0].name === 'DIF' && abacorTest.idle()"), "the MACD lines")
        res = self.js("return abacorTest.result()")
        price = {o["name"]: o["color"]["css"] for o in res["panes"][0]["outputs"]}
        macd = {o["name"]: o["color"]["css"] for o in res["panes"][1]["outputs"]}
        self.assertEqual(set(price), {"MA5", "MA20"})  # as the formula wrote them
        self.assertNotEqual(price["MA5"], price["MA20"])
        self.assertNotEqual(macd["DIF"], macd["DEA"])
        # The canvas draws them so: the curves of each pane differ in colour.
        drawn = self.js("return abacorTest.drawn()")
        for pane in (0, 1):
            colours = {c["color"] for c in drawn[pane]["curves"]}
            self.assertGreaterEqual(len(colours), 2, pane)
        # And the price pane still shows its candles beneath the averages.
        self.assertTrue(res["panes"][0]["candles"])
        self.assertGreater(drawn[0]["kinds"].get("3", 0), 100)  # candle bodies

    def test_10_a_tool_is_placed_on_a_lower_pane(self):
        before = len(self.api("GET", "/tools-file")[1]["tools"])
        self.driver.find_element(By.CSS_SELECTOR, "#toolbar button[data-type='9']").click()  # horizontal line
        self.settle()
        bar, value, rect = self.mapping(1)
        x, y = rect["left"] + 300, rect["top"] + rect["height"] // 3
        self.click_at(x, y)
        self.assertIsNone(self.js("return abacorTest.placing()"))
        tools = self.api("GET", "/tools-file")[1]["tools"]
        self.assertEqual(len(tools), before + 1)
        self.assertEqual(tools[-1]["pane"], 1)
        self.assertAlmostEqual(tools[-1]["points"][0][1], value(y), delta=1e-6 * max(1, abs(value(y))))
        drawn = self.js("return abacorTest.drawn()")
        self.assertTrue(any(t["items"] > 0 for t in drawn[1]["tools"]), "drawn on pane 2")
        # It is listed with the other objects.
        rows = self.driver.find_elements(By.CSS_SELECTOR, "#object-list .object .name")
        self.assertIn("Horizontal line (pane 2)", [r.text for r in rows])

    def test_11_undo_and_redo_tools_and_formulas(self):
        tools = lambda: len(self.api("GET", "/tools-file")[1]["tools"])
        count = tools()
        self.assertGreater(count, 0)
        self.js("return abacorTest.undo()")
        self.settle()
        self.assertEqual(tools(), count - 1)  # the horizontal line is gone again
        ActionChains(self.driver).key_down(Keys.CONTROL).send_keys("y").key_up(Keys.CONTROL).perform()
        wait_for(lambda: tools() == count and self.js("return abacorTest.idle()"), "redo")
        # A formula change is undone too.
        area = self.driver.find_elements(By.CSS_SELECTOR, ".pane-editor .formula")[1]
        old = area.get_attribute("value")
        self.set_formula(1, "Y:MA(CLOSE,7);")
        wait_for(lambda: self.js("return abacorTest.result().panes[1].outputs[0].name === 'Y' && abacorTest.idle()"),
                 "the new formula")
        time.sleep(0.2)
        self.settle()
        self.js("return abacorTest.undo()")
        wait_for(lambda: self.api("GET", "")[1]["panes"][1]["formula"] == old, "the old formula")
        self.assertEqual(area.get_attribute("value"), old)
        self.assertEqual(tools(), count)

    def test_12_keys_move_and_zoom_the_view(self):
        self.js("abacorTest.setView(5000, 5149)")
        self.settle()
        self.driver.find_element(By.ID, "chart").click()
        self.settle()
        start = self.js("return abacorTest.view()")
        keys = ActionChains(self.driver)
        for key in (Keys.ARROW_LEFT, Keys.ARROW_LEFT, Keys.ARROW_LEFT):
            keys.send_keys(key)
        keys.perform()
        self.settle()
        self.assertEqual(self.js("return abacorTest.view()")["first"], start["first"] - 3)
        ActionChains(self.driver).send_keys("-").perform()
        self.settle()
        v = self.js("return abacorTest.view()")
        self.assertEqual(v["last"] - v["first"] + 1, int(150 * 1.15 + 0.5))
        ActionChains(self.driver).send_keys(Keys.HOME).perform()
        self.settle()
        self.assertEqual(self.js("return abacorTest.view()")["first"], 0)
        ActionChains(self.driver).send_keys(Keys.END).perform()
        self.settle()
        v = self.js("return abacorTest.view()")
        self.assertGreater(v["last"], 5549)  # blank bars after the last bar to draw into

    def test_13_the_workspace_comes_back_after_a_reload(self):
        self.set_formula(1, "Z:MA(CLOSE,11);")
        wait_for(lambda: self.js("return abacorTest.result().panes[1].outputs[0].name === 'Z' && abacorTest.idle()"),
                 "the formula")
        self.js("abacorTest.setView(4000, 4199)")
        self.driver.find_element(By.ID, "theme").click()
        self.settle()
        self.js("return abacorTest.saveNow()")
        tools = self.api("GET", "/tools-file")[1]["tools"]
        old_session = self.js("return abacorTest.session()")
        self.driver.refresh()
        wait_for(lambda: self.js("return window.abacorTest && abacorTest.idle() && abacorTest.drawn().length === 2"),
                 "the page to start again")
        self.assertNotEqual(self.js("return abacorTest.session()"), old_session)
        self.assertEqual(self.api("GET", "")[1]["panes"][1]["formula"], "Z:MA(CLOSE,11);")
        self.assertEqual(self.api("GET", "/tools-file")[1]["tools"], tools)
        v = self.js("return abacorTest.view()")
        self.assertEqual((v["first"], v["last"]), (4000, 4199))
        self.assertEqual(self.js("return document.documentElement.dataset.theme"), "light")
        # The old page's session was given up when it went away.
        wait_for(lambda: self.server.request("GET", f"/api/sessions/{old_session}")[0] == 404, "the old session to go")

    def test_14_a_backtest_draws_its_trades_equity_and_statistics(self):
        formula = "BUY:CROSS(MA(C,5),MA(C,20)); SELL:CROSS(MA(C,20),MA(C,5));"
        self.set_formula(1, formula)
        rows = self.driver.find_elements(By.CSS_SELECTOR, ".backtest-row")
        wait_for(lambda: rows[1].is_displayed() and self.js("return abacorTest.idle()"), "the Backtest button")
        self.assertFalse(rows[0].is_displayed())  # the price pane names no signals
        self.js("abacorTest.setView(5300, 5549)")
        self.settle()
        panes_before = self.js("return abacorTest.layout()")
        rows[1].find_element(By.CSS_SELECTOR, ".run-backtest").click()
        wait_for(lambda: self.js("return abacorTest.idle() && abacorTest.drawnBacktest() !== null"), "the backtest")
        got = self.js("return abacorTest.backtest()")
        # The page shows what the command line computes with the row's options (lot 100, 3 bps).
        sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "daily-ohlcv.csv")
        done = subprocess.run([CLI, "backtest", "--bars", sample, "--formula", formula, "--lot", "100", "--fee-bps", "3",
                               "--format", "json"], capture_output=True, text=True, check=True)
        cli = json.loads(done.stdout)
        for key in ("total_return", "sharpe", "max_drawdown", "trades", "win_rate", "final_equity"):
            self.assertEqual(got["stats"][key], cli["stats"][key], key)
        self.assertEqual(got["trades"], len(cli["trades"]))
        # An entry and an exit mark for every trade that shows in the view.
        shown = [t for t in cli["trades"] if t["exit_bar"] >= 5300 and t["entry_bar"] <= 5549]
        self.assertEqual(self.js("return abacorTest.drawn()[0].tradeMarks"), len(shown))
        # The equity pane below the panes, which made room for it, with its drawdowns shaded.
        equity = self.js("return abacorTest.drawnBacktest()")
        panes = self.js("return abacorTest.layout()")
        self.assertLess(panes[1]["height"], panes_before[1]["height"])
        self.assertGreater(equity["plot"]["top"], panes[1]["top"] + panes[1]["height"])
        self.assertEqual(equity["points"], 2 * 250)  # the strategy and buy-and-hold at every bar in view
        self.assertGreater(equity["shaded"], 0)
        x = int(equity["plot"]["left"] + equity["plot"]["width"] / 2)
        column = self.js("return Array.from(document.getElementById('chart').getContext('2d')"
                         ".getImageData(arguments[0], arguments[1], 1, arguments[2]).data)", x,
                         int(equity["plot"]["top"]), int(equity["plot"]["height"]))
        lit = sum(1 for i in range(0, len(column), 4) if max(column[i:i + 3]) > 120)
        self.assertGreater(lit, 0)  # the lines are on the canvas
        # The statistics beside, as the command line's table prints them.
        table = {r.get_attribute("data-key"): r.find_elements(By.TAG_NAME, "td")[1].text
                 for r in self.driver.find_elements(By.CSS_SELECTOR, "#backtest tr[data-key]")}
        self.assertEqual(table["total_return"], f"{cli['stats']['total_return'] * 100:.2f}%")
        self.assertEqual(table["max_drawdown_peak"], cli["stats"]["max_drawdown_peak"])
        # A changed option runs it again; closing it gives the panes their room back.
        lot = rows[1].find_element(By.CSS_SELECTOR, ".bt-lot")
        lot.send_keys(Keys.CONTROL, "a")
        lot.send_keys("100000", Keys.TAB)
        wait_for(lambda: self.js("const b = abacorTest.backtest(); return abacorTest.idle() && b && "
                                 "b.stats.total_return !== arguments[0]", got["stats"]["total_return"]), "a new run")
        self.driver.find_element(By.CSS_SELECTOR, "#backtest .close-backtest").click()
        self.settle()
        self.assertIsNone(self.js("return abacorTest.backtest()"))
        self.assertEqual(self.js("return abacorTest.layout()"), panes_before)
        self.assertFalse(self.driver.find_element(By.ID, "backtest").is_displayed())


class NarrowWindowTest(unittest.TestCase):
    """A 1000-pixel window: every tool still offered, nothing cut off or spilling over."""

    def test_the_page_fits_a_1000_pixel_window(self):
        server = serve_support.Server(CLI)
        profile = tempfile.mkdtemp(prefix="abacor-chromium-")
        driver = browser_support.start_chromium(profile, 1000, 700)
        try:
            driver.get(server.base + "/")
            wait_for(lambda: driver.execute_script(
                "return window.abacorTest && abacorTest.idle() && abacorTest.drawn().length === 2"), "the page")
            js = driver.execute_script
            self.assertLessEqual(js("return document.documentElement.scrollWidth"), 1000)
            chart = js("return document.getElementById('chart').getBoundingClientRect().width")
            self.assertGreater(chart, 700)  # the side panel gives way
            side = driver.find_element(By.ID, "side")
            self.assertFalse(side.is_displayed())
            driver.find_element(By.ID, "toggle-side").click()
            self.assertTrue(side.is_displayed())
            # Every header button shows its whole text.
            clipped = js("return [...document.querySelectorAll('header button, header .button')]"
                         ".filter((b) => b.offsetParent && b.scrollWidth > b.clientWidth + 1).map((b) => b.id)")
            self.assertEqual(clipped, [])
            self.assertEqual(len(driver.find_elements(By.CSS_SELECTOR, "#toolbar button")), 58)
        finally:
            driver.quit()
            server.close()
            shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    CLI = sys.argv.pop(1)
    if webdriver is None or not os.path.exists(browser_support.CHROMIUM) or not os.path.exists(browser_support.DRIVER):
        print("skipped: python3-selenium, chromium and chromium-driver are needed")
        sys.exit(77)
    unittest.main()
