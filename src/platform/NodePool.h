#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/Component.h"
#include "platform/Node.h"

namespace platform {

// Short-lived nodes of templates under one parent (floating numbers, hit marks): a node done
// with is hidden and kept, and the next Take of its template shows it again at the template's
// own rectangle, drawn above its siblings like a new one. A steady battle then makes and frees
// no node per hit. The pool is a component of the parent, so it goes with it.
class NodePool : public Component {
 public:
  // A resting node of `templ` under `parent`, or a new one from the template (null when the
  // template does not exist). What the template's components show is the caller's to set.
  static Node* Take(Engine& engine, std::string_view templ, Node* parent);
  // Hides a node that Take gave out for the next Take; a node without a pool is destroyed.
  static void Rest(Node* node);

 private:
  struct Kind {
    std::string templ;
    Rect home;
    std::vector<NodeHandle> given;
  };
  Kind& KindOf(std::string_view templ);
  std::vector<Kind> kinds_;
};

}  // namespace platform
