"""The first run's hint panel of the battle scene."""
from common import CREAM, GOLD, action, button, img, kinds, label, modal, node, text

kinds("Guide", {0: "Nothing", 1: "Next", 2: "Skip"})


def guide_panel():
    # One box over the dim; the game moves it clear of what each hint is about and fills it.
    w, h = 640, 300
    return modal("Guide", [
        node("Box", [40, 800, w, h],
             [img(tint="#1E1812F5", radius=18, border="#F2C46BFF", border_width=2)], [
            text("Title", [24, 16, 400, 48], "新手引导", 32, GOLD, 0, bold=True),
            text("Step", [w - 124, 16, 100, 48], "1/4", 26, "#C9B48A", 2),
            node("Text", [24, 76, w - 48, 120], [label("", 28, CREAM, 0, wrap=True)]),
            button("Skip", [24, h - 84, 220, 64], "跳过引导", [action("Guide", "Skip")],
                   "Img/Ui/button_blue", 26),
            button("Next", [w - 244, h - 84, 220, 64], "知道了", [action("Guide", "Next")],
                   size=28)])], [action("Guide", "Nothing")])
