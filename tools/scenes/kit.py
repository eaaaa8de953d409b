"""Templates of the panel kit shared by every panel."""
from common import CREAM, GOLD, button, img, node, text


def talk_select():
    # The confirm dialogue: a question and two answers above a dimmed screen that takes the taps.
    return node("TalkSelect", [0, 0, 720, 1280], [img(tint="#000000A6")], [
        node("Box", [70, 460, 580, 400], [img("Img/Ui/panel_small")], [
            text("Title", [0, 28, 580, 56], "提 示", 34, GOLD, bold=True),
            text("Text", [50, 100, 480, 150], "是否确定？", 30, CREAM, wrap=True),
            button("Btn1", [60, 280, 210, 84], "确定", [{"component": "TalkSelect"}],
                   "Img/Ui/button_gold", 30),
            button("Btn2", [310, 280, 210, 84], "取消",
                   [{"component": "TalkSelect", "confirm": False}], "Img/Ui/button_red", 30)])])


def kit_prefabs():
    return {"TalkSelect": talk_select()}
