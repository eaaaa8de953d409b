"""The battle screen's controls: automatic play and its options, the skill list with deletion,
the attribute sheet, surrender, the potions, the difficulty note, and the developer's test
buttons (only placed by a game started with --dev-buttons)."""
from common import (CREAM, GOLD, action, button, close_button, column, deco, img, kinds, label,
                    list_view, modal, node, row, text)

kinds("UserBtn", {0: "Nothing", 1: "DesSkills", 2: "DesAttrbute", 3: "DesSkill",
                  4: "DelSkillText", 5: "Surrender", 6: "TestKills", 7: "TestStrike",
                  8: "AutomaticDes", 9: "AutomaticDeploy", 10: "AutomaticRun", 11: "AutoHint",
                  12: "SkillAutoBtn", 13: "DiffDes"})
kinds("Medicament", {0: "Nothing", 1: "Life", 2: "Energy"})

SWITCH_W, SWITCH_H = 128, 64
RED = "Img/Ui/button_red"


def user_btn(name, **fields):
    return action("UserBtn", name, **fields)


def switch(name, rect, act, **fields):
    # An on/off switch of the sheet "Img/Bg/kgt"; the code shows its state.
    return node(name, rect, [img("Img/Bg/kgt/0"), {"component": "Button"}, user_btn(act, **fields)])


def automatic_panel():
    """Automatic play's dialogue; the panel stays (empty) while automatic play runs."""
    x, y = 70, 400
    # The two options: a label in the box, its switch at the right of the same row.
    ROWS = column(2, 40, 110, 360, SWITCH_H, gap=22)
    box = node("Box", [x, y, 580, 470], [img("Img/Ui/panel_small")], [
        text("Title", [0, 28, 580, 56], "自动战斗", 34, GOLD, bold=True),
        *[text(name, rect, caption, 26, CREAM, 0) for (name, caption), rect in zip(
            (("Text1", "自动跳过首领奖励"), ("Text2", "最终首领前停止")), ROWS)],
        text("Note", [40, 272, 500, 40], "点击右上角图标可随时停止", 20, "#C9B48A", 0),
        *[button(name, rect, caption, [user_btn("AutomaticRun", id=answer)], sprite, 30)
          for (name, caption, answer, sprite), rect in zip(
              (("Start", "开始", 1, "Img/Ui/button_gold"), ("Close", "关闭", 0, RED)),
              row(2, 60, 350, 210, 84, gap=40))]])
    # The switches are the dialogue's own children, over their rows of the box.
    dialog = modal("TalkSelect", [box] + [
        switch("Arr%d" % i, [x + 410, y + r[1], SWITCH_W, SWITCH_H], "AutomaticDeploy", id=i)
        for i, r in enumerate(ROWS, 1)], shown=True)
    return node("Automatic", [0, 0, 720, 1280], [], [dialog], shown=False)


def skill_des():
    """The chosen skill: name, description, its automation switch, the delete button."""
    return node("DesSkill", [30, 420, 620, 470], [deco(tint="#0E0B08B0", radius=14)], [
        node("Name", [20, 12, 580, 44], [label("", 30, GOLD, 0, bold=True)]),
        node("Des", [20, 62, 580, 230], [label("", 22, CREAM, 0, wrap=True)]),
        node("SkillAuto", [20, 300, 580, 64], [], [
            text("Text", [0, 0, 200, SWITCH_H], "自动施放", 26, CREAM, 0),
            switch("Btn", [210, 0, SWITCH_W, SWITCH_H], "SkillAutoBtn"),
            button("Tip", [350, 8, 48, 48], "?", [user_btn("AutoHint")], size=26)],
             shown=False),
        button("Del", [20, 384, 240, 72], "删除技能", [user_btn("DelSkillText")], RED, 26)])


def skill_list():
    return modal("UserDes", [
        node("Bg", [20, 150, 680, 980], [img("Img/Ui/panel")]),
        text("Title", [20, 180, 680, 56], "技 能", 34, GOLD, bold=True),
        node("Skills", [50, 250, 620, 300],
             [{"component": "Grid", "cell_w": 100, "cell_h": 100, "spacing_x": 4,
               "spacing_y": 4, "columns": 6}, list_view("Run/UserBtnSkill", columns=6)]),
        dict(skill_des(), rect=[50, 560, 620, 470]),
        close_button(280, 1040, 160, 70, 28)])


def attribute_sheet():
    column_text = dict(size=24, color=CREAM, align=0, wrap=True, top=True)
    return modal("DesText", [
        node("Bg", [40, 260, 640, 720], [img("Img/Ui/panel")]),
        text("Title", [40, 290, 640, 56], "属 性", 34, GOLD, bold=True),
        node("Text1", [80, 370, 280, 480], [label("", **column_text)]),
        node("Text2", [370, 370, 280, 480], [label("", **column_text)]),
        close_button(280, 880, 160, 70, 28)])


def hero_buttons():
    # Along the foot of the hero's portrait.
    buttons = (("Skills", "技能", "DesSkills", "Img/Ui/button_gold"),
               ("Attr", "属性", "DesAttrbute", "Img/Ui/button_gold"),
               ("Surrender", "投降", "Surrender", RED))
    return [button(name, rect, caption, [user_btn(act)], sprite, 20)
            for (name, caption, act, sprite), rect in zip(buttons, row(3, 6, 196, 72, 40, gap=6))]


def find(root, path):
    at = root
    for name in path.split("/"):
        at = next(c for c in at.get("children", []) if c["name"] == name)
    return at


def add_controls(root):
    """Wires the existing battle nodes and adds the panels below the result panel."""
    auto = find(root, "Top/Automatic")
    auto.setdefault("components", []).extend(
        [img(tint="#00000000"), {"component": "Button"}, user_btn("AutomaticDes")])
    for path in ("Top/Lv", "Top/LvDes"):
        find(root, path)["components"].append(user_btn("DiffDes"))
    # Drinking is silent: the heal or energy number says it all.
    for name, kind in (("M1", "Life"), ("M2", "Energy")):
        comps = find(root, "Bottom/TopAtt/" + name)["components"]
        next(c for c in comps if c["component"] == "Button")["click"] = False
        comps.append(action("Medicament", kind))
    find(root, "Bottom/User")["children"].extend(hero_buttons())
    children = root["children"]
    at = next(i for i, c in enumerate(children) if c["name"] == "GameOver")
    children[at:at] = [automatic_panel(), skill_list(), attribute_sheet()]


def control_prefabs():
    # One skill of the list: its icon and level; tapping shows its description.
    skill = node("UserBtnSkill", [0, 0, 96, 96],
                 [img(tint="#241B12F0", radius=10, border="#C9A45CFF", border_width=2),
                  {"component": "Button"}, user_btn("DesSkill")], [
        node("Icon", [8, 8, 80, 80], [deco("Img/Bg/ico/0")])])
    dev = node("DevBtns", [0, 0, 0, 0], [], [
        button("Kills", [4, 134, 110, 48], "+49击杀", [user_btn("TestKills")], size=20),
        button("Strike", [120, 134, 110, 48], "秒杀首领", [user_btn("TestStrike")], RED, 20)])
    return {"Run/UserBtnSkill": skill, "Run/DevBtns": dev}
