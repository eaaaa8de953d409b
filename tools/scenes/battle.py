"""The battle scene "Att": four enemy slots and the boss position above, the hero below."""
import choices
import controls
import guide
import result
import unitdes
from common import (CREAM, GOLD, action, button, deco, grid, img, label, list_view, node,
                    shared_services, text)

RED, GREEN_BAR = "#FF5A4A", "#7CD05A"
SLOT_W, SLOT_H = 62, 58


def stat(name, rect, icon, tint):
    # A small icon with its number beside it (attack, defence).
    return node(name, rect, [], [
        node("Icon", [0, 0, rect[3], rect[3]], [deco(icon, tint)]),
        node("Num", [rect[3] + 4, 0, rect[2] - rect[3] - 4, rect[3]],
             [label("0", max(18, rect[3] - 8), "#FFFFFF", 0, bold=True)])])


def bar(name, rect, fill_sprite, caption_size=20, shown=True):
    return node(name, rect, [deco("Img/Ui/bar_back")], [
        node("Fill", [0, 0, rect[2], rect[3]], [deco(fill_sprite)]),
        node("Num", [0, 0, rect[2], rect[3]], [label("", caption_size, "#FFFFFF", bold=True)])],
        shown)


def enemy_unit(w, h, pic):
    """One monster: name, portrait, life bar, attack/defence, its skills and its debuffs."""
    px = (w - pic) // 2
    return node("Enemy", [0, 0, w, h],
                [img(tint="#1C1612D9", radius=16, border="#6B5535FF", border_width=2),
                 {"component": "Button"}, {"component": "Enemy", "textPositon": "TextPos"}], [
        node("Name", [0, 6, w, 32], [label("", 24, "#F4E6C8", bold=True)]),
        node("Bg", [px, 40, pic, pic], [deco("Img/Bg/EquipBg/1")], [
            node("Image", [6, 6, pic - 12, pic - 12], [deco("Img/Bg/Enemy/1")])]),
        # Damage numbers rise from the middle of the portrait.
        node("TextPos", [w // 2, 40 + pic // 2, 0, 0]),
        node("Buffs", [8, 44, 40, pic], [{"component": "Grid", "cell_w": 40, "cell_h": 42,
                                          "columns": 1}]),
        node("DeBuff", [w - 48, 44, 40, pic], [{"component": "Grid", "cell_w": 40, "cell_h": 42,
                                                "columns": 1}]),
        node("Xue", [20, 48 + pic, w - 40, 26], [deco("Img/Ui/bar_back")], [
            node("Xue2", [0, 0, w - 40, 26], [deco("Img/Ui/bar_life")]),
            node("Num", [0, 0, w - 40, 26], [label("0", 20, "#FFFFFF", bold=True)])]),
        stat("Att", [24, 82 + pic, (w - 48) // 2, 30], "Img/Bg/ico/0", "#FF8A6A"),
        stat("Def", [w // 2 + 8, 82 + pic, (w - 48) // 2, 30], "Img/Bg/ico/266", "#9CC8FF"),
        # Engaged: a red frame and a tag, so the player sees who will answer the next tap.
        node("AttRun", [0, 0, w, h], [deco(tint="#00000000", radius=16, border="#FF4A3AFF",
                                           border_width=4)], [
            node("Tag", [w - 92, 6, 84, 28], [deco(tint="#B0261CE6", radius=8),
                                              label("交战中", 18, "#FFFFFF", bold=True)])],
             shown=False),
        # Aim marker: shown on every enemy while a targeted skill waits for the tap.
        node("Mz", [px - 12, 28, pic + 24, pic + 24],
             [deco(tint="#48FF6A22", radius=(pic + 24) // 2, border="#48FF6AFF", border_width=4)],
             [node("Tag", [(pic + 24) // 2 - 42, pic - 8, 84, 28],
                   [deco(tint="#1E7A30E6", radius=8), label("目标", 18, "#FFFFFF", bold=True)])],
             shown=False),
        # What the enemy is and can do, without a turn: a tap on the card itself attacks.
        button("Info", [8, 4, 48, 36], "详", [action("BtnUp", "EnemyInfo")], size=22)])


def choice_button(w, h):
    return node("Btn", [0, 0, w, h],
                [img(tint="#2A2118E6", radius=16, border="#C9A45CFF", border_width=2),
                 {"component": "Button"}, {"component": "BtnUp"}], [
        node("Icon", [(w - 120) // 2, 50, 120, 120], [deco("Img/Bg/Equip/100")]),
        node("Text", [0, 190, w, 40], [label("", 26, "#FFE9A8", bold=True)])], shown=False)


def slot(name, rect):
    return node(name, rect, [], [enemy_unit(rect[2], rect[3], 150), choice_button(rect[2], rect[3])])


def top_bar():
    return node("Top", [0, 0, 720, 130], [deco("Img/Ui/topbar")], [
        text("Jd", [20, 30, 260, 60], "分数：0", 30, GOLD, 0, bold=True),
        node("Image", [290, 34, 200, 56], [deco("Img/Ui/currency")], [
            node("Icon", [2, 2, 52, 52], [deco("Img/Ui/pouch")]),
            node("Gb", [58, 0, 134, 56], [label("0", 26, "#FFE9A8", 0)])]),
        node("Lv", [506, 34, 90, 56], [img(tint="#7A1010E6", radius=12, border="#FF6A5AFF",
                                            border_width=2), {"component": "Button"}],
             [node("Text", [0, 0, 90, 56], [label("噩梦", 26, "#FFD0C8", bold=True)])],
             shown=False),
        node("Automatic", [610, 26, 96, 96], [], [
            node("Image", [8, 0, 80, 80], [deco("Img/Bg/bg/110")]),
            node("Load", [0, 82, 96, 12], [deco("Img/Ui/bar_auto", fill=0)])]),
        # The difficulty note: a tap on it (or on the badge, or the back key) puts it away.
        node("LvDes", [60, 130, 600, 90],
             [img(tint="#1A0C0AF2", radius=14, border="#FF6A5AFF", border_width=2),
              {"component": "Button"}], [
            node("Text", [16, 8, 568, 74], [label("", 24, CREAM, wrap=True)])], shown=False)])


def hero():
    # The hero's top bar: attack, defence, life, energy, shield and the two potions.
    top = node("TopAtt", [16, 0, 688, 160],
               [deco(tint="#16110DE6", radius=16, border="#8C6C3CFF", border_width=2)], [
        stat("Att", [20, 12, 180, 34], "Img/Bg/ico/0", "#FF8A6A"),
        stat("Def", [210, 12, 180, 34], "Img/Bg/ico/266", "#9CC8FF"),
        node("M1", [430, 8, 120, 44], [img(tint="#3A1A1AE6", radius=10), {"component": "Button"}],
             [node("Icon", [4, 2, 40, 40], [deco("Img/Ui/ico_potion_life", "#FF7070")]),
              node("Num", [46, 0, 70, 44], [label("0/0", 22, "#FFD0D0", 0, bold=True)])]),
        node("M2", [556, 8, 120, 44], [img(tint="#1A1F3AE6", radius=10), {"component": "Button"}],
             [node("Icon", [4, 2, 40, 40], [deco("Img/Ui/ico_potion_mana", "#8090FF")]),
              node("Num", [46, 0, 70, 44], [label("0/0", 22, "#D0D8FF", 0, bold=True)])]),
        bar("Life", [20, 60, 648, 34], "Img/Ui/bar_life", 22),
        bar("Neng", [20, 100, 648, 26], "Img/Ui/bar_mana", 18),
        node("Shield", [20, 130, 648, 22], [deco("Img/Ui/bar_back")], [
            # Deep fills under light lettering: the number reads over the full and the empty part.
            node("Fill", [0, 0, 648, 22], [deco(tint="#3F6AB0")]),
            node("Fill2", [0, 0, 648, 22], [deco(tint="#B83232")]),
            node("Num", [0, 0, 648, 22], [label("", 18, "#FFFFFF", bold=True)])], shown=False),
        node("Ts", [600, 60, 60, 34], [label("", 22, "#C8A8FF", bold=True)], shown=False),
        node("Ts2", [540, 60, 60, 34], [label("", 22, "#FFC8A8", bold=True)], shown=False)])
    return node("Bottom", [0, 790, 720, 490],
                [{"component": "User", "buffs": "UserBuff", "portrait": "User/Image",
                  "bar": "TopAtt", "shield_bar": "TopAtt/Shield", "textPositon": "User/TextPos"}], [
        top,
        node("User", [240, 176, 240, 240], [deco("Img/Bg/EquipBg/6")], [
            node("Image", [8, 8, 224, 224], [deco("Img/Bg/User/1")]),
            node("TextPos", [120, 100, 0, 0])]),
        # The skill bar, right of the hero: twelve slots in four rows.
        node("SkillBtn", [494, 172, 210, 250], [], [
            node("Skills", [0, 0, 210, 250], [{"component": "Grid", "cell_w": SLOT_W,
                                               "cell_h": SLOT_H, "spacing_x": 12, "spacing_y": 6,
                                               "columns": 3}, list_view("Run/NullSkill")])]),
        node("UserBuff", [16, 428, 688, 56], [{"component": "Grid", "cell_w": 56, "cell_h": 56,
                                               "spacing_x": 4, "columns": 12}])])


def skill_slot(w, h, lv_size, tappable=True):
    """One skill: its icon, the cooldown overlay sinking as turns pass, turns left, level. A
    companion's skills are not tappable: it casts them itself, and a tap reaches its card."""
    icon = min(w, h) - 6
    ix = (w - icon) // 2
    taps = [{"component": "Button"}, {"component": "Skill"}] if tappable else [
        {"component": "Skill", "skillclick": False}]
    return node("Skill", [0, 0, w, h],
                [img(tint="#241B12F0", radius=8, border="#C9A45CFF", border_width=2,
                     **({} if tappable else {"blocks_taps": False})), *taps], [
        node("Icon", [ix, 3, icon, icon], [deco("Img/Bg/ico/0")]),
        node("Image", [ix, 3, icon, icon], [deco(tint="#000000B4", fill=0, fill_vertical=True)]),
        node("Num", [0, 4, w, h - 22], [label("", 26, "#FFFFFF", bold=True)]),
        node("Lv", [0, h - 18, w - 4, 16], [label("", lv_size, "#FFE9A8", 2, bold=True)])])


def skill_des():
    """What the armed targeted skill does, with a way to call it off; the enemies stay tappable."""
    w, h = 470, 316
    return node("SkillDes", [16, 956, w, h],
                [img(tint="#14100CFF", radius=16, border="#48FF6AFF", border_width=2)], [
        node("Name", [16, 10, w - 32, 40], [label("", 28, GOLD, 0, bold=True)]),
        node("Tip", [16, 10, w - 32, 40], [label("点击敌人施放", 18, "#9CF0A8", 2)]),
        # Four lines and the blank ones the text ends with.
        node("Des", [16, 56, w - 32, 150], [label("", 18, CREAM, 0, wrap=True)]),
        node("Des2", [16, 204, w - 32, 58], [label("", 20, "#FFFFFF", 0, wrap=True)]),
        button("Cancel", [w // 2 - 90, h - 52, 180, 44], "取消", [action("BtnUp", "CancelAim")],
               size=24)], shown=False)


def battle_scene():
    root = node("Att", [0, 0, 720, 1280], [], [
        node("Bg", [0, 0, 720, 1280], [deco("Img/Ui/bg_battle")]),
        shared_services(), node("AudioAtt", [0, 0, 0, 0], [{"component": "AudioAtt"}]),
        node("Run", [0, 0, 0, 0], [{"component": "AttRunLv", "loadImage": "Top/Automatic/Load"},
                                   {"component": "Halo"}]),
        *[slot("Y%d" % i, rect) for i, rect in enumerate(grid(4, 2, 16, 140, 336, 300, 16, 20), 1)],
        node("Boss", [60, 150, 600, 600], [], [enemy_unit(600, 600, 420)], shown=False),
        # After the enemies: the difficulty note hangs over the first row of cards.
        top_bar(),
        hero(),
        # Companions stand left of the hero.
        node("Users", [16, 966, 210, 250], [{"component": "Grid", "cell_w": 210, "cell_h": 250,
                                             "columns": 1}]),
        skill_des(), choices.center_map(), unitdes.unit_des(),
        # Damage and healing numbers, above every unit and hit mark.
        node("FloatTexts", [0, 0, 720, 1280]),
        result.result_panel([choices.run_drops_button(), choices.run_drops()]),
        guide.guide_panel(), {"prefab": "Prompt"}, {"prefab": "Load"}])
    controls.add_controls(root)
    return {"root": root}


def battle_prefabs():
    # A companion (the mercenary, summons) in the holder "Users".
    companion = node("User", [0, 0, 210, 250],
                     [{"component": "User", "buffs": "Call/Buffs", "portrait": "Call/Bg/Image",
                       "textPositon": "Call/Bg/TextPos", "attText": "Run/FloatTextSmall"},
                      {"component": "Button"}, action("BtnUp", "CompanionInfo")], [
        node("Call", [0, 0, 210, 250],
             [deco(tint="#16110DD9", radius=14, border="#5C7A44FF", border_width=2)], [
            node("Name", [0, 2, 210, 28], [label("", 20, "#D8F0C0", bold=True)]),
            node("Bg", [61, 30, 88, 88], [deco("Img/Bg/EquipBg/2")], [
                node("Image", [5, 5, 78, 78], [deco("Img/Bg/Mercenary/1_1")]),
                node("TextPos", [44, 38, 0, 0])]),
            node("Count", [150, 32, 56, 28], [label("", 20, "#FFFFFF", 2, bold=True)]),
            # Its skills at their levels, one row of up to five under the portrait.
            node("Skills", [5, 122, 200, 40], [{"component": "Grid", "cell_w": 40, "cell_h": 40,
                                                "columns": 5}]),
            node("Xue", [12, 166, 186, 22], [deco("Img/Ui/bar_back")], [
                node("Xue2", [0, 0, 186, 22], [deco("Img/Ui/bar_life")]),
                node("Num", [0, 0, 186, 22], [label("0", 18, "#FFFFFF", bold=True)])]),
            stat("Att", [12, 192, 90, 24], "Img/Bg/ico/0", "#FF8A6A"),
            stat("Def", [108, 192, 90, 24], "Img/Bg/ico/266", "#9CC8FF"),
            # Inside the card's border, clear of the attack and defence line.
            node("Buffs", [6, 218, 198, 28], [{"component": "Grid", "cell_w": 28, "cell_h": 28,
                                               "spacing_x": 4, "columns": 6}])]),
        node("Die", [0, 0, 210, 250], [deco(tint="#000000B0", radius=14)], [
            node("Text", [10, 90, 190, 70], [label("", 22, "#FFB0A0", wrap=True, bold=True)])],
             shown=False)])
    # An enemy's skill: the overlay sinks as its cooldown runs out, the turns left above it.
    skill_icon = node("Buffimg", [0, 0, 38, 38],
                      [deco("Img/Bg/ico/0", border="#E0C070FF", border_width=1, radius=4),
                       {"component": "EnemySkill"}], [
        node("Image", [0, 0, 38, 38], [deco(tint="#000000B4", fill=0, fill_vertical=True)]),
        node("Num", [0, 0, 38, 38], [label("", 20, "#FFFFFF", bold=True)])])
    # A status effect in a unit's buff row: its icon and the layer count.
    # Tappable: the icon says what it is.
    buff = node("Buff", [0, 0, 52, 52], [img("Img/Bg/ico/0"), {"component": "Button"},
                                         {"component": "Buff"}], [
        node("Num", [22, 28, 30, 24], [{"component": "Label", "text": "", "size": 18, "align": 2,
                                        "bold": True, "shadow": True}])])
    # One floating number, placed around its anchor by this rectangle; the code sets its colour.
    float_text = node("AttText", [-110, -24, 220, 48], [
        {"component": "Group", "alpha": 1},
        {"component": "Label", "text": "", "size": 27, "align": 1, "bold": True, "outline": True}])
    # A companion's numbers: less sideways scatter, so they stay on its narrow card.
    float_small = node("AttText", [-80, -20, 160, 40], [
        {"component": "Group", "alpha": 1}, {"component": "FloatText", "unit_px": 80, "font_px": 160},
        {"component": "Label", "text": "", "size": 24, "align": 1, "bold": True, "outline": True}])
    # The mark of a blow landing on a target, removed a moment later.
    hit = node("Hit", [0, 0, 96, 96], [{"component": "Group", "alpha": 0.6},
                                         deco("Img/Bg/ico/21", "#FFE0A0")])
    # A free position of the skill bar: room for one more run skill.
    free = node("NullSkill", [0, 0, SLOT_W, SLOT_H],
                [deco(tint="#0E0B0880", radius=8, border="#5A4A32FF", border_width=2)], [
        node("Plus", [0, 0, SLOT_W, SLOT_H], [label("+", 30, "#5A4A32", bold=True, shadow=False)])])
    return {"Run/User": companion, "Run/Skill": skill_slot(SLOT_W, SLOT_H, 14),
            "Run/MerSkill": skill_slot(40, 40, 14, tappable=False), "Run/NullSkill": free, "Run/Buffimg": skill_icon, "Run/Buff": buff,
            "Run/FloatText": float_text, "Run/FloatTextSmall": float_small, "Run/Hit": hit, **result.result_prefabs(),
            **choices.choice_prefabs(), **controls.control_prefabs(),
            **unitdes.unit_des_prefabs()}


def files():
    docs = {"Scenes/Att.json": battle_scene()}
    docs.update({"Prefabs/" + name + ".json": doc for name, doc in battle_prefabs().items()})
    return docs


if __name__ == "__main__":
    import output
    raise SystemExit(output.main(files()))
