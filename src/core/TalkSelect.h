#pragma once
#include <cstdint>
#include <string>

#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/Routine.h"

namespace core {

// A button of the confirm dialogue "TalkSelect": "Btn1" confirms and carries the asker's `type`
// and `num`, "Btn2" (`confirm` false) declines.
class TalkSelect : public platform::Component {
 public:
  static const platform::Fields& Declared();
  void OnTap() override;

  int type = 0;
  int64_t num = 0;
  bool confirm = true;

  // Shows the dialogue (template "TalkSelect", above everything) with `text` and gives its
  // "Btn1" `type` and `num`. The answer is true on confirm, false on cancel, and false when the
  // dialogue is removed, its owner's node goes away or another question replaces it:
  //   platform::Pending<bool> asked = core::TalkSelect::Ask(*this, "是否确定出售");
  //   if (co_await asked) Sell();
  // (built before the co_await: g++ 12 miscompiles temporaries inside one)
  static platform::Pending<bool> Ask(platform::Component& owner, const std::string& text,
                                     int type = 0, int64_t num = 0);
};

}  // namespace core
