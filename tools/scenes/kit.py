"""Templates of the panel kit shared by every panel."""
from common import CREAM, GOLD, button, img, modal, node, row, text


def talk_select():
    # The confirm dialogue: a question and two answers above a dimmed screen that takes the taps.
    yes, no = row(2, 60, 280, 210, 84, gap=40)
    return modal("TalkSelect", [
        node("Box", [70, 460, 580, 400], [img("Img/Ui/panel_small")], [
            text("Title", [0, 28, 580, 56], "提 示", 34, GOLD, bold=True),
            text("Text", [50, 100, 480, 150], "是否确定？", 30, CREAM, wrap=True),
            button("Btn1", yes, "确定", [{"component": "TalkSelect"}], "Img/Ui/button_gold", 30),
            button("Btn2", no, "取消", [{"component": "TalkSelect", "confirm": False}],
                   "Img/Ui/button_red", 30)])], shown=True)


def kit_prefabs():
    return {"TalkSelect": talk_select()}
