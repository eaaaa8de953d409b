"""The templates every scene places: the prompt box and the loading overlay."""
import kit
from common import CREAM, DARK, deco, modal, node, text

def files():
    prompt = node("Prompt", [90, 560, 540, 130],
                  [deco(tint=DARK, radius=18, border="#C9A45CFF", border_width=2)],
                  [text("Text", [20, 10, 500, 110], "", 28, CREAM, wrap=True)], shown=False)
    load = modal("Load", [text("Text", [160, 600, 400, 80], "加载中……", 30)])
    return {"Prefabs/Prompt.json": prompt, "Prefabs/Load.json": load,
            **{"Prefabs/" + name + ".json": doc for name, doc in kit.kit_prefabs().items()}}


if __name__ == "__main__":
    import output
    raise SystemExit(output.main(files()))
