"""The first scene "HomeLogin" with the account panel."""
from common import CREAM, DARK, GOLD, action, button, deco, img, kinds, label, node, row, text

kinds("Login", {0: "Nothing", 1: "Register", 2: "SignIn"})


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
        *[button(name, rect, caption, [comp], sprite, 28) for (name, caption, comp, sprite), rect in zip(
            (("Register", "注册", action("Login", "Register", **common), "Img/Ui/button_blue"),
             ("SignIn", "登录", action("Login", "SignIn", **common), "Img/Ui/button_gold"),
             ("Back", "返回", action("HomeMenu", "Home"), "Img/Ui/button_red")),
            row(3, 60, 410, 150, 80, gap=15))],
        node("Prompt", [40, -100, 520, 80], [deco(tint=DARK, radius=14, border="#C9A45CFF",
                                                  border_width=2)],
             [text("Text", [10, 0, 500, 80], "", 26, CREAM, wrap=True)], shown=False)], shown=False)


def repair_panel():
    return node("Repair", [60, 400, 600, 480], [img("Img/Ui/panel")], [
        text("Title", [0, 30, 600, 60], "存 档 损 坏", 40, GOLD, bold=True),
        text("Text", [50, 110, 500, 200], "", 28, CREAM, 0, wrap=True),
        *[button(name, rect, caption, [{"component": comp}], sprite, 28)
          for (name, caption, comp, sprite), rect in zip(
              (("Cloud", "读取云存档", "CloudRepair", "Img/Ui/button_blue"),
               ("Fresh", "重新开始", "SaveRepair", "Img/Ui/button_gold")),
              row(2, 60, 340, 220, 90, gap=40))]], shown=False)


def login_scene():
    return {"root": node("HomeLogin", [0, 0, 720, 1280],
                         [{"component": "HomeLogin", "prompt": "Prompt"},
                          {"component": "SoundSource", "clip": "Sound/click"}], [
        node("Bg", [0, 0, 720, 1280], [deco("Img/Ui/bg_home")]),
        text("Title", [60, 480, 600, 100], "暗 影 征 途", 60, GOLD, bold=True),
        text("Hint", [60, 600, 600, 60], "正在进入……", 28),
        login_panel(),
        repair_panel(),
        {"prefab": "Prompt"}])}


def files():
    return {"Scenes/HomeLogin.json": login_scene()}


if __name__ == "__main__":
    import output
    raise SystemExit(output.main(files()))
