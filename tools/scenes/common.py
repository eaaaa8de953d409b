"""Layout pieces shared by every scene file."""
import os

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data")
GOLD, CREAM, DARK = "#F2C46B", "#F4E6C8", "#14100CE6"
SCREEN = [0, 0, 720, 1280]
# A full panel of the home scene: below the top bar, ending above the tab bar (y 1150).
PANEL = [20, 124, 680, 1020]
# Behind every modal panel: the screen below is darkened and takes no tap.
DIM = "#000000B3"

# Each panel's tap actions, kind → name, declared by the module that lays out the panel; the
# game reads them from the generated Settings/actions.json.
_ACTIONS = {}


def kinds(component, names):
    """Declares the actions of `component`'s kinds; kind 0, where there is one, is "Nothing"."""
    if component in _ACTIONS:
        raise KeyError("%s declares its kinds twice" % component)
    if names.get(0, "Nothing") != "Nothing" or len(set(names.values())) != len(names):
        raise ValueError("%s: kind 0 must be Nothing and every name unique" % component)
    _ACTIONS[component] = names


def action_table():
    return {c: {str(k): v for k, v in sorted(names.items())} for c, names in sorted(_ACTIONS.items())}


def action(component, name, **fields):
    """A component whose `type` is the kind of its named tap action."""
    found = [k for k, v in _ACTIONS[component].items() if v == name]
    if not found:
        raise KeyError("%s has no action named %s" % (component, name))
    c = {"component": component, "type": found[0]}
    c.update(fields)
    return c


def list_view(tile, **fields):
    """A list of tiles made from template `tile`; a Grid beside it places them."""
    c = {"component": "ListView", "tile": tile}
    c.update(fields)
    return c


kinds("HomeMenu", {1: "Equips", 2: "Adventure", 3: "Heroes", 4: "Mercenaries", 5: "Talents",
                   6: "Shop", 7: "Tasks", 8: "Artifacts", 9: "Features", 10: "SetUp",
                   11: "Account", 12: "Home"})


def label(text, size=26, color=CREAM, align=1, **kw):
    c = {"component": "Label", "text": text, "size": size, "align": align, "color": color}
    c.update(kw)
    return c


def img(sprite=None, tint=None, **kw):
    c = {"component": "Image"}
    if sprite:
        c["sprite"] = sprite
    if tint:
        c["tint"] = tint
    c.update(kw)
    return c


def deco(sprite=None, tint=None, **kw):
    return img(sprite, tint, blocks_taps=False, **kw)


def node(name, rect, comps=(), children=(), shown=True):
    n = {"name": name, "rect": rect}
    if not shown:
        n["shown"] = False
    if comps:
        n["components"] = list(comps)
    if children:
        n["children"] = list(children)
    return n


def grid(count, columns, x, y, w, h, gap_x=0, gap_y=0):
    """The rectangles of `count` w×h cells in rows of `columns` from (x, y), left to right."""
    return [[x + (i % columns) * (w + gap_x), y + (i // columns) * (h + gap_y), w, h]
            for i in range(count)]


def row(count, x, y, w, h, gap=0):
    return grid(count, count, x, y, w, h, gap_x=gap)


def column(count, x, y, w, h, gap=0):
    return grid(count, 1, x, y, w, h, gap_y=gap)


def modal(name, children, comps=(), shown=False):
    """A full-screen panel over the dim."""
    return node(name, SCREEN, [img(tint=DIM), *comps], children, shown)


def text(name, rect, value, size=26, color=CREAM, align=1, **kw):
    return node(name, rect, [label(value, size, color, align, **kw), {"component": "PublicText"}])


def button(name, rect, caption, comps, sprite="Img/Ui/button_gold", size=28, shown=True):
    return node(name, rect, [img(sprite), {"component": "Button"}] + comps,
                [text("Text", [0, 0, rect[2], rect[3]], caption, size, "#FFF6DC", bold=True)], shown)


def close_button(x, y, w=140, h=70, size=26):
    """The one close button: hides the panel it sits in."""
    return button("Close", [x, y, w, h], "关闭", [{"component": "Close"}], "Img/Ui/button_red",
                  size)


def currency(name, rect, icon):
    return node(name, rect, [deco("Img/Ui/currency")], [
        node("Icon", [2, 2, 52, 52], [deco(icon)]),
        text("Text", [58, 0, 134, 56], "0", 26, "#FFE9A8", 0)])


def tab(name, rect, caption, icon, act, panel=""):
    return node(name, rect,
                [img("Img/Ui/tab"), {"component": "Button"},
                 action("HomeMenu", act, panel=panel)],
                [node("Icon", [32, 10, 80, 80], [deco(icon)]),
                 text("Text", [0, 88, 144, 36], caption, 24, CREAM, bold=True)])


def round_button(name, rect, caption, icon, act):
    return node(name, rect, [img("Img/Ui/slot"), {"component": "Button"},
                                         action("HomeMenu", act)],
                [node("Icon", [20, 14, 80, 80], [deco(icon)]),
                 text("Text", [0, 96, 120, 36], caption, 22, CREAM, bold=True)])


def shared_services(children=()):
    return node("Tool", [0, 0, 720, 0],
                [{"component": "Tool", "prompt": "Prompt", "load": "Load"},
                 {"component": "SoundSource", "clip": "Sound/click"}], children)
