"""Makes the README's pictures of Vitrine: the program on a private Xvfb
display, driven through its console, each window cut from a screen capture.

Usage: /usr/bin/python3 scripts/vitrine_pictures.py [build/showcase/vitrine] [docs/vitrine]
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "showcase", "screen"))
import screen_test  # noqa: E402
import xshot  # noqa: E402

DARK = 1
ENGLISH = 2


def config(skin=0, language=0):
    return {20501: ("int", language), 20602: ("int", skin), 90611: ("int", 1), 20621: ("int", 1)}


def save(x, v, alias, path):
    l, t, r, b = v.window(alias)
    xshot.write_png(xshot.capture(x.display).crop(l, t, r, b), path)
    print("wrote", path)


def run(x, out, name, setup, commands, alias="main"):
    v = screen_test.Vitrine(x.display, setup)
    try:
        for c in commands:
            v.cmd(c)
        save(x, v, alias, os.path.join(out, name))
    finally:
        v.stop()


def main():
    exe = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "showcase", "vitrine")
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "..", "docs", "vitrine")
    screen_test.VITRINE = os.path.abspath(exe)
    os.makedirs(out, exist_ok=True)
    x = screen_test.Xvfb()
    try:
        run(x, out, "main-light.png", config(), ["select mytree 4", "click tabtest1", "click tabtesta3"])
        run(x, out, "main-dark.png", config(skin=DARK), ["select mytree 7"])
        run(x, out, "settings-zh.png", config(), ["click btn_setting"], "setting")
        run(x, out, "settings-en.png", config(language=ENGLISH), ["click btn_setting", "click setting:zoom_radio_user"],
            "setting")
        run(x, out, "bubble.png", config(), ["select mytree 6", "click bubbletest1"])
        run(x, out, "buttons.png", config(), ["select mytree 3"] + ["click btn_ctrl"] * 5)
        run(x, out, "rise-fall.png", config(language=ENGLISH), ["select mytree 11"])
    finally:
        x.stop()


if __name__ == "__main__":
    main()
