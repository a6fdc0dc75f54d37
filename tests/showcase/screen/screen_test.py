"""Vitrine's windows under Xvfb: real X input with xdotool at a widget's drawn
centre, state read back through the console, pixel checks against the skins'
colour tables, and a layout check of every page in every language and zoom.

Run: screen_test.py --vitrine PATH [unittest arguments]. Exits 77 (skipped)
with a message when Xvfb, xdotool or xwd is missing.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xshot  # noqa: E402

SKIP = 77
VITRINE = None
RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "showcase", "resources")
SCREEN = (2560, 1600)
PAGES = 12  # items of the page tree
TIMEOUT = 20


def skin_colours(skin):
    """The colour table of a skin file: name -> (r, g, b)."""
    colours = {}
    with open(os.path.join(RESOURCES, "skins", "skin_%d.skin" % skin), encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if len(words) >= 2 and not words[0].startswith("#") and words[1].startswith("#"):
                v = words[1]
                colours[words[0]] = (int(v[1:3], 16), int(v[3:5], 16), int(v[5:7], 16))
    return colours


def close_to(a, b, tolerance=6):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def luminance(c):
    return (0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]) / 255


class Xvfb:
    """A private X server on a free display number."""

    def __init__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self.proc.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def stop(self):
        self.proc.terminate()
        self.proc.wait(TIMEOUT)


class Vitrine:
    """The program on the display, driven through its console."""

    def __init__(self, display, config=None, lang="zh_CN.UTF-8"):
        self.display = display
        self.home = tempfile.mkdtemp(prefix="vitrine_screen_")
        if config:
            text = "# vitrine configuration v1\n"
            for key in sorted(config):
                kind, value = config[key]
                text += "%d %s %d\n" % (key, kind, value)
            text += "end %d\n" % len(config)
            with open(os.path.join(self.home, "app.cfg"), "w") as f:
                f.write(text)
        env = {"PATH": "/usr/bin:/bin", "HOME": self.home, "DISPLAY": display, "LANG": lang, "VITRINE_HOME": self.home,
               "LSAN_OPTIONS": "suppressions=" + os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        self.proc = subprocess.Popen([VITRINE], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, env=env, text=True)
        self.cmd("sync")

    def cmd(self, line):
        """Runs a console line and waits until the windows have caught up."""
        self.proc.stdin.write(line + "\n" if line == "sync" else line + "\nsync\n")
        self.proc.stdin.flush()
        out = []
        while True:
            got = self.proc.stdout.readline()
            if not got:
                raise AssertionError("vitrine ended: " + "".join(out))
            if got.strip() == "synced":
                break
            out.append(got.rstrip("\n"))
        errors = [l for l in out if l.startswith("error")]
        if errors:
            raise AssertionError("%s: %s" % (line, errors))
        return [l for l in out if not l.startswith("> ")]

    def window(self, alias="main"):
        """The window's rectangle on the screen."""
        for line in self.cmd("window " + alias):
            if " rect=" in line:
                return tuple(int(v) for v in line.split(" rect=")[1].split()[0].split(","))
        raise AssertionError("no window " + alias)

    def layout(self, alias="main"):
        """Shown widgets {id: (name, class, rect, parent)} and texts [(id, box, w, h, unknown)]."""
        widgets, texts = {}, []
        for line in self.cmd("layout " + alias):
            words = dict(w.split("=", 1) for w in line.split()[2:] if "=" in w)
            ident = int(line.split()[1])
            if line.startswith("widget "):
                rect = tuple(int(v) for v in words["rect"].split(","))
                widgets[ident] = (words["name"], words["class"], rect, int(words["parent"]))
            elif line.startswith("text "):
                box = tuple(int(v) for v in words["box"].split(","))
                w, h = (float(v) for v in words["size"].split(","))
                texts.append((ident, box, w, h, int(words["unknown"])))
        return widgets, texts

    def rect_of(self, name, alias="main"):
        """A widget's drawn rectangle on the screen."""
        wx, wy = self.window(alias)[:2]
        for n, _, r, _ in self.layout(alias)[0].values():
            if n == name:
                return (wx + r[0], wy + r[1], wx + r[2], wy + r[3])
        raise AssertionError("%s is not shown in %s" % (name, alias))

    def dump(self, name):
        lines = self.cmd("dump " + name)
        head = lines[0]
        fields = {}
        for key in ("text", "visible", "checked", "focus"):
            marker = " %s=" % key
            if marker in head:
                rest = head.split(marker, 1)[1]
                fields[key] = rest[1:rest.rindex('"')] if rest.startswith('"') else rest.split()[0]
        for line in lines[1:]:
            if line.startswith("  attr "):
                k, v = line[7:].split("=", 1)
                fields["attr " + k] = v.strip('"')
        return fields

    def stop(self):
        try:
            self.proc.stdin.write("close\n")
            self.proc.stdin.close()
            self.proc.wait(TIMEOUT)
        except (BrokenPipeError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.home, ignore_errors=True)
        return self.proc.returncode


def xdotool(display, *args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True, env=dict(os.environ, DISPLAY=display))


class ScreenCase(unittest.TestCase):
    config = None
    lang = "zh_CN.UTF-8"

    @classmethod
    def setUpClass(cls):
        cls.x = Xvfb()

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()

    def setUp(self):
        self.v = Vitrine(self.x.display, self.config, self.lang)

    def tearDown(self):
        self.assertEqual(self.v.stop(), 0)

    def click(self, name, alias="main", button=1):
        """A real click at the widget's drawn centre."""
        l, t, r, b = self.v.rect_of(name, alias)
        xdotool(self.x.display, "mousemove", (l + r) // 2, (t + b) // 2, "click", button)
        self.v.cmd("sync")

    def click_at(self, x, y):
        xdotool(self.x.display, "mousemove", int(x), int(y), "click", 1)
        self.v.cmd("sync")

    def shot(self):
        return xshot.capture(self.x.display)


class Input(ScreenCase):
    """Clicks and typing reach the program's handlers."""

    def test_clicks_switch_button_styles(self):
        self.v.cmd("select mytree 3")
        self.click("btn_ctrl")
        self.assertEqual(self.v.dump("bnt2")["attr tarnstyle"], "TB1_W")  # row 0
        self.click("btn_ctrl")
        self.assertEqual(self.v.dump("bnt2")["attr tarnstyle"], "TB2_W")  # row 1
        self.assertEqual(self.v.dump("bnt4")["attr tarnstyle"], "TB4_W")

    def test_typing_into_an_edit_counts_characters(self):
        self.v.cmd("select mytree 2")
        self.click("tarn_editmcoms_test")
        self.assertEqual(self.v.dump("tarn_editmcoms_test")["focus"], "1")
        xdotool(self.x.display, "type", "--delay", "20", "abc12")
        self.v.cmd("sync")
        self.assertEqual(self.v.dump("tarn_editmcoms_test")["text"], "abc12")
        self.assertEqual(self.v.dump("text_char_count")["text"], "5")
        xdotool(self.x.display, "key", "BackSpace")
        self.v.cmd("sync")
        self.assertEqual(self.v.dump("text_char_count")["text"], "4")

    def test_tree_and_tab_items_are_selected_where_drawn(self):
        tree = self.v.rect_of("mytree")
        # Rows of the page tree, 34 pixels at zoom 1: the fifth is the tabs page.
        row = 34
        self.click_at(tree[0] + 40, tree[1] + 8 + row * 4 + row // 2)
        self.assertIn("  cursel=4", self.v.cmd("dump tab_ctrls"))
        tab = self.v.rect_of("test_tab1")
        self.click_at(tab[0] + 110, (tab[1] + tab[3]) // 2)  # the second tab
        self.assertEqual(self.v.dump("text_tab_msg")["text"], "EVT_TARNTAB_SELCHANGED")
        self.assertIn("  cursel=1 items=3", self.v.cmd("dump test_tab1"))
        self.click("tabtest1")  # adds a tab, drawn at once
        self.assertIn("  cursel=1 items=4", self.v.cmd("dump test_tab1"))

    def test_settings_apply_english_and_the_main_window_follows(self):
        self.click("btn_setting")
        self.click("language_radio_e", "setting")
        self.assertEqual(self.v.dump("setting:language_radio_e")["checked"], "1")
        self.click("btn_ok", "setting")
        self.assertEqual(self.v.dump("txt_app_title")["text"], "Vitrine control showcase")
        self.assertIn("app: 20501=2", " ".join(self.v.cmd("config")))

    def test_combo_drop_down_chooses_the_dark_skin(self):
        self.click("btn_setting")
        l, t, r, b = self.v.rect_of("skin_cbx", "setting")
        self.click_at((l + r) // 2, (t + b) // 2)
        # The drop-down opens under the combo; its first item is the dark skin.
        self.click_at((l + r) // 2, b + 2 + 4 + 16)
        self.assertIn("  cursel=0", self.v.cmd("dump setting:skin_cbx"))
        self.click("btn_ok", "setting")
        self.assertIn("20602=1", " ".join(self.v.cmd("config")))


class Pixels(ScreenCase):
    """What is drawn, checked pixel by pixel against the skins' colours."""

    def page_background_point(self):
        l, t, r, b = self.v.window()
        return r - 30, b - 30

    def test_background_and_button_colours_follow_the_skin(self):
        light = skin_colours(0)
        self.v.cmd("select mytree 3")
        img = self.shot()
        self.assertTrue(close_to(img.pixel(*self.page_background_point()), light["page_bg"]))
        l, t, r, b = self.v.rect_of("bnt1")
        self.assertTrue(close_to(img.pixel(l + 4, (t + b) // 2), light["TB1_W"]), img.pixel(l + 4, (t + b) // 2))
        self.click("btn_ctrl")
        self.click("btn_ctrl")
        self.click("btn_ctrl")
        self.click("btn_ctrl")  # row 3: bnt1 MB1_P
        img = self.shot()
        self.assertTrue(close_to(img.pixel(l + 4, (t + b) // 2), light["MB1_P"]))

    def test_every_text_leaves_ink_in_its_box_and_no_glyph_is_missing(self):
        for page in range(PAGES):
            self.v.cmd("select mytree %d" % page)
            widgets, texts = self.v.layout()
            img = self.shot()
            wx, wy = self.v.window()[:2]
            for ident, box, w, h, unknown in texts:
                self.assertEqual(unknown, 0, (page, widgets.get(ident)))
                crop = img.crop(wx + box[0], wy + box[1], wx + box[2], wy + box[3])
                counts = {}
                for i in range(0, len(crop.rgb), 3):
                    px = crop.rgb[i:i + 3]
                    counts[px] = counts.get(px, 0) + 1
                background = max(counts, key=counts.get)
                ink = sum(n for px, n in counts.items() if sum(abs(a - b) for a, b in zip(px, background)) > 60)
                self.assertGreater(ink, 0, (page, widgets.get(ident), box))

    def test_dark_skin_flips_the_background(self):
        self.v.cmd("click btn_setting")
        self.v.cmd("select setting:skin_cbx 0")
        self.click("btn_apply", "setting")
        self.v.cmd("click setting:btn_close")
        img = self.shot()
        dark = skin_colours(1)
        point = img.pixel(*self.page_background_point())
        self.assertTrue(close_to(point, dark["page_bg"]), point)
        self.assertLess(luminance(point), 0.3)

    def test_green_rises_swaps_the_value_colours(self):
        light = skin_colours(0)
        self.v.cmd("select mytree 11")
        l, t, r, b = self.v.rect_of("redgreen1")  # 101 against 100: a rise

        def ink():
            img = self.shot()
            reds = greens = 0
            for y in range(t, b):
                for x in range(l, r):
                    px = img.pixel(x, y)
                    reds += close_to(px, light["quote_red"], 30)
                    greens += close_to(px, light["quote_green"], 30)
            return reds, greens

        reds, greens = ink()
        self.assertGreater(reds, greens)
        self.click("btn_setting")
        self.click("greenrise", "setting")
        self.click("btn_ok", "setting")
        reds, greens = ink()
        self.assertGreater(greens, reds)

    def test_bubble_card_appears_beside_its_anchor_and_dims_the_window(self):
        colours = skin_colours(0)
        self.v.cmd("select mytree 6")
        l, t, r, b = self.v.rect_of("bubbletest1")
        self.click("bubbletest1")  # side 1: the card is right of the button
        img = self.shot()
        self.assertTrue(close_to(img.pixel(r + 40, (t + b) // 2), colours["card_bg"]), img.pixel(r + 40, (t + b) // 2))
        wl, wt, wr, wb = self.v.window()
        dimmed = img.pixel(wr - 30, wb - 30)
        self.assertLess(luminance(dimmed), luminance(colours["page_bg"]) * 0.7)
        self.click("btn_close", "bubble")
        self.assertIn("visible=0", " ".join(self.v.cmd("window bubble")))


def overlaps(a, b):
    return min(a[2], b[2]) - max(a[0], b[0]) > 0 and min(a[3], b[3]) - max(a[1], b[1]) > 0


class Layout(unittest.TestCase):
    """No two shown widgets overlap and every text fits its widget, in every
    language at zoom 1.0, 1.25 and 1.5."""

    @classmethod
    def setUpClass(cls):
        cls.x = Xvfb()

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()

    def check(self, where, widgets, texts):
        def ancestors(i):
            while i:
                yield i
                i = widgets[i][3]

        ids = sorted(widgets)
        for n, i in enumerate(ids):
            for j in ids[n + 1:]:
                if i in ancestors(j) or j in ancestors(i):
                    continue
                self.assertFalse(overlaps(widgets[i][2], widgets[j][2]),
                                 "%s: %s overlaps %s" % (where, widgets[i][:3], widgets[j][:3]))
        for ident, box, w, h, unknown in texts:
            owner = widgets[ident]
            self.assertEqual(unknown, 0, (where, owner))
            self.assertLessEqual(w, box[2] - box[0] + 1, (where, owner, box, w))
            self.assertLessEqual(h, box[3] - box[1] + 1, (where, owner, box, h))
            r = owner[2]
            self.assertTrue(box[0] >= r[0] - 1 and box[1] >= r[1] - 1 and box[2] <= r[2] + 1 and box[3] <= r[3] + 1,
                            (where, owner, box))

    def test_all_pages_all_languages_all_zooms(self):
        for zoom in (1000, 1250, 1500):
            for language in (0, 1, 2):
                config = {20501: ("int", language), 20610: ("bool", 1), 20611: ("int", zoom), 90611: ("int", 1),
                          20621: ("int", 1)}
                v = Vitrine(self.x.display, config)
                try:
                    for page in range(PAGES):
                        v.cmd("select mytree %d" % page)
                        self.check("zoom %d language %d page %d" % (zoom, language, page), *v.layout())
                    v.cmd("click btn_setting")
                    self.check("zoom %d language %d settings" % (zoom, language), *v.layout("setting"))
                finally:
                    self.assertEqual(v.stop(), 0)


def main():
    global VITRINE
    args = sys.argv[1:]
    if "--vitrine" not in args:
        sys.exit("usage: screen_test.py --vitrine PATH [unittest arguments]")
    at = args.index("--vitrine")
    VITRINE = os.path.abspath(args[at + 1])
    del args[at:at + 2]
    missing = [tool for tool in ("Xvfb", "xdotool", "xwd") if shutil.which(tool) is None]
    if missing:
        print("SKIPPED: %s not installed (bash scripts/deps.sh installs them)" % ", ".join(missing))
        sys.exit(SKIP)
    unittest.main(argv=[sys.argv[0]] + args, verbosity=2)


if __name__ == "__main__":
    main()
