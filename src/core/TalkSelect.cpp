#include "core/TalkSelect.h"

#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/Registrations.h"
#include "platform/Widgets.h"

namespace core {

namespace {

constexpr const char* kDialogue = "TalkSelect";

// The open dialogue's answer and who asked. Removing the dialogue in any way answers no.
class Asking : public platform::Component {
 public:
  ~Asking() override {
    if (!answered_) answer.Set(false);
  }
  void Update(float) override {
    if (!owner) Give(false);
  }
  void Give(bool yes) {
    if (answered_) return;
    // Set before answering and destroying, so that neither a second tap nor the destructor answers
    // again.
    answered_ = true;
    answer.Set(yes);
    node()->Destroy();
  }
  platform::Pending<bool> answer;
  platform::NodeHandle owner;

 private:
  bool answered_ = false;
};

}  // namespace

const platform::Fields& TalkSelect::Declared() {
  static const platform::Fields fields = platform::Fields()
                                             .Add("type", &TalkSelect::type, 0)
                                             .Add("num", &TalkSelect::num, 0)
                                             .Add("confirm", &TalkSelect::confirm, true);
  return fields;
}

void TalkSelect::OnTap() {
  for (platform::Node* n = node(); n; n = n->Parent()) {
    if (auto* asking = n->Get<Asking>()) {
      asking->Give(confirm);
      return;
    }
  }
}

platform::Pending<bool> TalkSelect::Ask(platform::Component& owner, const std::string& text,
                                        int type, int64_t num) {
  platform::Engine& engine = owner.engine();
  platform::Node* scene = engine.Scene();
  // An open question is answered no before the new dialogue exists, so its asker is not left
  // waiting.
  if (platform::Node* open = scene ? scene->FindOrNull(kDialogue) : nullptr)
    if (auto* asking = open->Get<Asking>()) asking->Give(false);
  platform::Node* dialogue = scene ? engine.Instantiate(kDialogue, scene) : nullptr;
  if (!dialogue) {
    platform::Pending<bool> no;
    no.Set(false);
    return no;
  }
  // The lookup above finds an open dialogue by this name.
  dialogue->SetName(kDialogue);
  auto* asking = dialogue->Add<Asking>();
  asking->owner = owner.node()->Handle();
  // Update has to run for the dialogue to notice that its owner's node is gone.
  asking->SetUpdating(true);
  if (platform::Node* label = dialogue->Find("Box/Text"))
    if (auto* l = label->Get<platform::Label>()) l->SetText(text);
  if (platform::Node* confirm = dialogue->Find("Box/Btn1"))
    if (auto* talk = confirm->Get<TalkSelect>()) {
      talk->type = type;
      talk->num = num;
    }
  return asking->answer;
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<TalkSelect>("TalkSelect");
}  // namespace

}  // namespace core
