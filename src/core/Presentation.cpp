#include "core/Presentation.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/Registrations.h"

namespace core {

using platform::Node;
using platform::Routine;

platform::Label* PublicText::DmgText() const {
  return node()->GetInChildren<platform::Label>();
}

void PublicText::ReturnTextToPool() {
  node()->Destroy();
}

const platform::Fields& PlotText::Declared() {
  static const platform::Fields fields = platform::Fields()
                                             .Add("spe_time", &PlotText::spe_time, 0.04f)
                                             .Add("spe_text", &PlotText::spe_text, "");
  return fields;
}

void PlotText::Start() {
  SetUpdating(true);
}

// To show another text, set `spe_text` and put `type` back to 1; moving to 2 here keeps the typing
// from restarting every frame. `is_end` is 1 while typing and 2 once the whole text is out.
void PlotText::Update(float) {
  if (type != 1 || spe_text.empty()) return;
  type = 2;
  if (auto* label = node()->GetInChildren<platform::Label>()) label->SetText("");
  is_end = 1;
  // A new text replaces the one being typed instead of interleaving with it.
  engine().scheduler().Kill(typing_);
  typing_ = StartRoutine(Typing(spe_text));
}

// Takes the text by value, so changing `spe_text` does not disturb a routine that is already under
// way.
Routine PlotText::Typing(std::string text) {
  size_t at = 0;
  while (at < text.size()) {
    // One character is one UTF-8 code point.
    size_t len = 1;
    // Continuation bytes have the form 10xxxxxx. For the bytes C3 A9 the second matches, so both
    // are added in one step and the label never holds half a character.
    while (at + len < text.size() && (static_cast<unsigned char>(text[at + len]) & 0xC0) == 0x80)
      ++len;
    if (auto* label = node()->GetInChildren<platform::Label>())
      label->SetText(label->text() + text.substr(at, len));
    at += len;
    co_await platform::Wait{std::max(spe_time, 0.01f)};
  }
  is_end = 2;
}

BackGround* BackGround::Instance = nullptr;

// A background started later may already have replaced this one as Instance, and must not be
// cleared.
BackGround::~BackGround() {
  if (Instance == this) Instance = nullptr;
}

const platform::Fields& BackGround::Declared() {
  static const platform::Fields fields = platform::Fields()
                                             .Add("bg", &BackGround::bg, "")
                                             .Add("type", &BackGround::type, 1)
                                             .Add("bgType", &BackGround::bgType, 0);
  return fields;
}

void BackGround::Start() {
  Instance = this;
  SetUpdating(true);
}

void BackGround::Scroll(const std::string& layer, float speed, float dt) const {
  Node* holder = bg.empty() ? node() : node()->FindOrNull(bg);
  Node* n = holder ? holder->FindOrNull(layer) : nullptr;
  auto* image = n ? n->Get<platform::Image>() : nullptr;
  if (!image) return;
  float offset = image->offset_x() + speed * dt;
  offset -= static_cast<float>(static_cast<int>(offset));  // keep it small; the texture wraps
  image->SetOffsetX(offset);
}

void BackGround::Update(float dt) {
  if (bgType == 1) {
    Scroll("Bg1", 0.01f, dt);
    Scroll("Bg2", 0.02f, dt);
  } else if (bgType == 2) {
    // Higher-numbered layers move faster, from 0.01 to 0.04 per second, which gives an impression
    // of depth. With `type` 3 the layers are "Bg3_1" to "Bg3_4".
    for (int i = 1; i <= 4; ++i)
      Scroll("Bg" + std::to_string(type) + "_" + std::to_string(i), 0.01f * static_cast<float>(i),
             dt);
  }
}

void Close::OnTap() {
  if (Node* parent = node()->Parent()) engine().Panels().Close(*parent);
}

const platform::Fields& Anim::Declared() {
  static const platform::Fields fields = platform::Fields().Add("life", &Anim::life, 0);
  return fields;
}

// A `life` of 0 never starts the countdown, so such a node stays until Delete() is called.
void Anim::Start() {
  if (life > 0) SetUpdating(true);
}

void Anim::Update(float dt) {
  life -= dt;
  if (life <= 0) Delete();
}

void Anim::Delete() {
  node()->Destroy();
}

void ImgAnim::Start() {
  // Kept because Update overwrites the node's rectangle; working from the original each time stops
  // rounding from adding up.
  base_ = node()->rect();
  SetUpdating(true);
}

// The scale steps per frame, not per second, as the pulse was tuned that way.
void ImgAnim::Update(float) {
  // Without a size there is nothing to scale.
  if (base_.w <= 0 || base_.h <= 0) return;
  // `x` alone decides when to turn, and `y` takes the same steps. Between 0.45 and 0.58 the
  // picture goes from about 90% to 116% of its size.
  if (growing) {
    if (x > 0.58f) {
      growing = false;
    } else {
      x += 0.0005f;
      y += 0.0005f;
    }
  } else {
    if (x < 0.45f) {
      growing = true;
    } else {
      x -= 0.0005f;
      y -= 0.0005f;
    }
  }
  // The size is relative to the picture's own size at 0.5, centred on its place.
  const float w = base_.w * x / 0.5f, h = base_.h * y / 0.5f;
  // Half the difference shifts the corner: a width of 100 grown to 116 moves it 8 to the left, so
  // the centre stays put.
  node()->SetRect({base_.x + (base_.w - w) / 2, base_.y + (base_.h - h) / 2, w, h});
}

namespace {
[[maybe_unused]] const bool registered = platform::Panels().Add([] {
  platform::RegisterDeclared<PublicText>("PublicText");
  platform::RegisterDeclared<PlotText>("PlotText");
  platform::RegisterDeclared<BackGround>("BackGround");
  platform::RegisterDeclared<Close>("Close");
  platform::RegisterDeclared<Anim>("Anim");
  platform::RegisterDeclared<ImgAnim>("ImgAnim");
});
}  // namespace

}  // namespace core
