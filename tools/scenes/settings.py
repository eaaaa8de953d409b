"""The home screen's settings panel "SetUp/HomeSetUp": the account, the three settings of the
store document `arrange`, the daily sign-in, the reward videos and the cloud save."""
from common import (CREAM, GOLD, action, button, close_button, column, img, kinds, modal, node,
                    text)

kinds("SetUp", {1: "SignIn", 2: "OpenSetUp", 3: "ClickArrange", 4: "Lower", 5: "Raise",
                6: "Video", 7: "Upload", 8: "Download"})

_PANEL = "SetUp/HomeSetUp"


def _set_up(name, num=0):
    return action("SetUp", name, num=num, setUpTra=_PANEL)


def _arrange_row(num, rect, caption):
    # "Text" comes first: the code reads the first label of the row as its value.
    return node("Arr%d" % num, rect, [img(tint="#1A1410A0", radius=14, blocks_taps=False)], [
        text("Text", [330, 0, 150, 80], "", 26, CREAM),
        text("Name", [20, 0, 150, 80], caption, 28, CREAM, 0, bold=True),
        node("Image", [164, 14, 96, 52], [img("Img/Bg/kgt/1"), {"component": "Button"},
                                          _set_up("ClickArrange", num)]),
        node("Left", [280, 14, 52, 52], [img("Img/Ui/ico_left"), {"component": "Button"},
                                         _set_up("Lower", num)]),
        node("Right", [480, 14, 52, 52], [img("Img/Ui/ico_right"), {"component": "Button"},
                                          _set_up("Raise", num)])])


def _offer_row(name, rect, caption, button_text, kind, label_name):
    return node(name, rect, [img(tint="#1A1410A0", radius=14, blocks_taps=False)], [
        text(label_name, [20, 0, 380, 80], caption, 24, CREAM, 0),
        button("Btn", [404, 12, 140, 56], button_text, [_set_up(kind)], "Img/Ui/button_green",
               24)])


def set_up_panel():
    rows = column(8, 80, 310, 560, 80, gap=14)
    return node("SetUp", [0, 0, 720, 1280], [], [modal("HomeSetUp", [
        node("Bg", [40, 150, 640, 1010], [img("Img/Ui/panel")]),
        text("Title", [40, 170, 640, 64], "设 置", 40, GOLD, bold=True),
        node("User", [80, 240, 560, 60], [], [
            text("Username", [0, 0, 560, 60], "用户名：", 26, CREAM, 0)]),
        *[_arrange_row(num, rect, caption) for num, rect, caption in zip(
            (1, 2, 3), rows[0:3], ("音效", "音乐", "自动出售"))],
        _offer_row("Sign", rows[3], "签到可获得50砖石", "签到", "SignIn", "Text"),
        *[_offer_row(name, rect, caption, "观看", "Video", "Yx") for (name, caption), rect in zip(
            (("Arr4", "观看广告获得1强化石  0/5"), ("Arr5", "观看广告获得50砖石  0/5"),
             ("Arr6", "观看广告获得1500金币  0/5")), rows[4:7])],
        node("Cloud", rows[7], [], [
            button("Upload", [0, 6, 270, 68], "上传存档", [_set_up("Upload")],
                   "Img/Ui/button_blue", 26),
            button("Download", [290, 6, 270, 68], "下载存档", [_set_up("Download")],
                   "Img/Ui/button_blue", 26)]),
        close_button(290, 1060)])])
