#!/usr/bin/env python3
"""Writes the scene and template files under data/Scenes and data/Prefabs.

The files are data the engine reads; this script only keeps their layout in one readable place.
Run it from anywhere: python3 tools/make_scenes.py
"""
import json
import os

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
GOLD, CREAM, DARK = "#F2C46B", "#F4E6C8", "#14100CE6"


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


def text(name, rect, value, size=26, color=CREAM, align=1, **kw):
    return node(name, rect, [label(value, size, color, align, **kw), {"component": "PublicText"}])


def button(name, rect, caption, comps, sprite="Img/Ui/button_gold", size=28, shown=True):
    return node(name, rect, [img(sprite), {"component": "Button"}] + comps,
                [text("Text", [0, 0, rect[2], rect[3]], caption, size, "#FFF6DC", bold=True)], shown)


def currency(name, x, icon):
    return node(name, [x, 34, 200, 56], [deco("Img/Ui/currency")], [
        node("Icon", [2, 2, 52, 52], [deco(icon)]),
        text("Text", [58, 0, 134, 56], "0", 26, "#FFE9A8", 0)])


def tab(name, x, caption, icon, kind, panel=""):
    return node(name, [x, 0, 144, 130],
                [img("Img/Ui/tab"), {"component": "Button"},
                 {"component": "HomeMenu", "type": kind, "panel": panel}],
                [node("Icon", [32, 10, 80, 80], [deco(icon)]),
                 text("Text", [0, 88, 144, 36], caption, 24, CREAM, bold=True)])


def round_button(name, x, y, caption, icon, kind):
    return node(name, [x, y, 120, 140], [img("Img/Ui/slot"), {"component": "Button"},
                                         {"component": "HomeMenu", "type": kind}],
                [node("Icon", [20, 14, 80, 80], [deco(icon)]),
                 text("Text", [0, 96, 120, 36], caption, 22, CREAM, bold=True)])


def shared_services(children=()):
    return node("Tool", [0, 0, 720, 0],
                [{"component": "Tool", "prompt": "Prompt", "load": "Load"},
                 {"component": "SoundSource", "clip": "Sound/click"}], children)


def home_scene():
    top = node("Top", [0, 0, 720, 120], [deco("Img/Ui/topbar")], [
        currency("Masonry", 14, "Img/Ui/masonry"),
        currency("Money", 260, "Img/Ui/money"),
        currency("Stone", 506, "Img/Ui/stone"),
        node("Sz", [640, 132, 64, 64], [img("Img/Ui/ico_setup"), {"component": "Button"}],
             shown=False)])
    home = node("Home", [0, 120, 720, 1160], [], [
        text("Title", [60, 30, 600, 80], "暗 影 征 途", 52, GOLD, bold=True),
        text("Sub", [60, 104, 600, 40], "— 英雄与佣兵的远征 —", 24, "#C9B48A"),
        node("HeroFrame", [190, 170, 340, 340], [deco("Img/Ui/slot")], [
            node("Hero", [20, 20, 300, 300], [deco("Img/Bg/User/1")])]),
        button("Start", [170, 590, 380, 120], "开始冒险", [{"component": "HomeMenu", "type": 2}],
               size=38),
        round_button("TaskBtn", 40, 760, "任务", "Img/Ui/ico_task", 7),
        round_button("ArtifactBtn", 210, 760, "神器", "Img/Ui/ico_artifact", 8),
        round_button("FeatureBtn", 390, 760, "特性", "Img/Ui/ico_feature", 9),
        round_button("SetUpBtn", 560, 760, "设置", "Img/Ui/ico_setup", 10),
        round_button("AccountBtn", 560, 30, "账号", "Img/Ui/ico_upload", 11),
        node("Tabs", [0, 1030, 720, 130], [deco("Img/Ui/tabbar")], [
            tab("HeroBtn", 0, "英雄", "Img/Ui/ico_hero", 3),
            tab("MerBtn", 144, "佣兵", "Img/Ui/ico_mercenary", 4),
            tab("EquipBtn", 288, "装备", "Img/Ui/ico_equip", 1, "Equips"),
            tab("TalentBtn", 432, "天赋", "Img/Ui/ico_talent", 5),
            tab("ShopBtn", 576, "商店", "Img/Ui/ico_shop", 6)])])
    equips = node("Equips", [20, 130, 680, 1120], [img("Img/Ui/panel")], [
        text("Title", [0, 24, 680, 60], "装 备", 36, GOLD, bold=True),
        node("Top", [40, 96, 600, 400],
             [{"component": "Grid", "cell_w": 200, "cell_h": 200, "columns": 3}]),
        node("Bottom", [0, 520, 680, 400], [], [
            node("Backs", [36, 0, 608, 360],
                 [{"component": "Grid", "cell_w": 112, "cell_h": 112, "spacing_x": 12,
                   "spacing_y": 12, "columns": 5}])]),
        node("Nums", [140, 900, 400, 72], [], [
            button("Prev", [0, 4, 120, 64], "上一页", [{"component": "Equip", "type": 3}],
                   "Img/Ui/button_blue", 24),
            text("Num", [120, 0, 160, 72], "1/5", 30),
            button("Next", [280, 4, 120, 64], "下一页", [{"component": "Equip", "type": 4}],
                   "Img/Ui/button_blue", 24)]),
        button("Close", [520, 1010, 140, 70], "关闭", [{"component": "Close"}],
               "Img/Ui/button_red", 26)], shown=False)
    return {"root": node("AttHome", [0, 0, 720, 1280], [{"component": "Home"}], [
        node("Bg", [0, 0, 720, 1280], [deco("Img/Ui/bg_home")]),
        shared_services(), top, home, equips, message_box(), {"prefab": "Prompt"},
        {"prefab": "Load"}])}


def message_box():
    # Account problems: the home panel stays hidden behind this box.
    return node("YC", [60, 440, 600, 320],
                [img("Img/Ui/panel_small")],
                [text("Text", [40, 40, 520, 240], "", 30, CREAM, wrap=True)], shown=False)


def field(name, y, placeholder, password=False):
    return node(name, [60, y, 440, 80], [deco(tint="#0B0908E0", radius=12, border="#8A6A3AFF",
                                             border_width=2), {"component": "Button"},
                                        {"component": "InputField", "placeholder": placeholder,
                                         "password": password, "max_length": 20},
                                        label("", 28, CREAM, 0)])


def login_panel():
    common = {"username": "Login/Name", "pwd": "Login/Password", "defPrompt": "Login/Prompt"}
    return node("Login", [60, 360, 600, 560], [img("Img/Ui/panel")], [
        text("Title", [0, 30, 600, 60], "账 号", 40, GOLD, bold=True),
        text("NameLabel", [60, 110, 440, 36], "账号（至少5个字符）", 24, "#C9B48A", 0),
        field("Name", 150, "请输入账号"),
        text("PasswordLabel", [60, 250, 440, 36], "密码（至少5个字符）", 24, "#C9B48A", 0),
        field("Password", 290, "请输入密码", True),
        button("Register", [60, 410, 150, 80], "注册", [dict(component="Login", type=1, **common)],
               "Img/Ui/button_blue", 28),
        button("SignIn", [225, 410, 150, 80], "登录", [dict(component="Login", type=2, **common)],
               "Img/Ui/button_gold", 28),
        button("Back", [390, 410, 150, 80], "返回", [{"component": "HomeMenu", "type": 12}],
               "Img/Ui/button_red", 28),
        node("Prompt", [40, -100, 520, 80], [deco(tint=DARK, radius=14, border="#C9A45CFF",
                                                  border_width=2)],
             [text("Text", [10, 0, 500, 80], "", 26, CREAM, wrap=True)], shown=False)], shown=False)


def login_scene():
    return {"root": node("HomeLogin", [0, 0, 720, 1280],
                         [{"component": "HomeLogin", "prompt": "Prompt"},
                          {"component": "SoundSource", "clip": "Sound/click"}], [
        node("Bg", [0, 0, 720, 1280], [deco("Img/Ui/bg_home")]),
        text("Title", [60, 480, 600, 100], "暗 影 征 途", 60, GOLD, bold=True),
        text("Hint", [60, 600, 600, 60], "正在进入……", 28),
        login_panel(),
        {"prefab": "Prompt"}])}


def battle_scene():
    top = node("TopBtn", [0, 0, 720, 120], [deco("Img/Ui/topbar")],
               [currency("Masonry", 14, "Img/Ui/masonry")])
    return {"root": node("Att", [0, 0, 720, 1280], [], [
        node("Bg", [0, 0, 720, 1280], [deco("Img/Ui/bg_battle")]),
        shared_services([top]),
        text("Info", [60, 600, 600, 80], "战斗准备中……", 30),
        {"prefab": "Prompt"}, {"prefab": "Load"}])}


def prefabs():
    equip = node("Equip", [0, 0, 200, 200], [{"component": "DelTransform"}], [
        node("Eq", [40, 8, 120, 120],
             [img("Img/Bg/EquipBg/1"), {"component": "Button"}, {"component": "Equip"}], [
            node("Image", [12, 12, 96, 96], [deco("Img/Bg/Equip/1")]),
            node("LvNum", [72, 2, 46, 28], [deco(tint="#1A1410D0", radius=8),
                                            label("", 20, "#FFD966"),
                                            {"component": "PublicText"}], shown=False)]),
        button("Btn", [45, 138, 110, 48], "强化", [{"component": "Equip", "type": 27}],
               "Img/Ui/button_green", 22, shown=False)])
    back = node("Back", [0, 0, 112, 112],
                [{"component": "DelTransform"}, img("Img/Bg/EquipBg/1"), {"component": "Button"},
                 {"component": "Equip"}],
                [node("Image", [10, 10, 92, 92], [deco("Img/Ui/ico_lock")], shown=False)])
    prompt = node("Prompt", [90, 560, 540, 130],
                  [deco(tint=DARK, radius=18, border="#C9A45CFF", border_width=2)],
                  [text("Text", [20, 10, 500, 110], "", 28, CREAM, wrap=True)], shown=False)
    load = node("Load", [0, 0, 720, 1280], [img(tint="#00000099")],
                [text("Text", [160, 600, 400, 80], "加载中……", 30)], shown=False)
    return {"Home/Equip": equip, "Home/Back": back, "Prompt": prompt, "Load": load}


def write(path, doc):
    full = os.path.join(DATA, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, indent=1)
        f.write("\n")


def main():
    write("Scenes/AttHome.json", home_scene())
    write("Scenes/HomeLogin.json", login_scene())
    write("Scenes/Att.json", battle_scene())
    for name, doc in prefabs().items():
        write("Prefabs/" + name + ".json", doc)


if __name__ == "__main__":
    main()
