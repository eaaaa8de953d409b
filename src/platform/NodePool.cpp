#include "platform/NodePool.h"

#include <algorithm>

#include "platform/Engine.h"

namespace platform {

NodePool::Kind& NodePool::KindOf(std::string_view templ) {
  for (Kind& k : kinds_)
    if (k.templ == templ) return k;
  kinds_.push_back({std::string(templ), {}, {}});
  return kinds_.back();
}

Node* NodePool::Take(Engine& engine, std::string_view templ, Node* parent) {
  if (!parent) return nullptr;
  auto* pool = parent->Get<NodePool>();
  if (!pool) pool = parent->Add<NodePool>();
  Kind& kind = pool->KindOf(templ);
  for (const NodeHandle& h : kind.given) {
    Node* n = h.Get();
    if (!n || n->Shown()) continue;
    n->SetRect(kind.home);
    n->SetShown(true);
    parent->Raise(n);
    return n;
  }
  Node* made = engine.Instantiate(templ, parent);
  if (!made) return nullptr;
  std::erase_if(kind.given, [](const NodeHandle& h) { return !h; });
  if (kind.given.empty()) kind.home = made->rect();
  kind.given.push_back(made->Handle());
  return made;
}

void NodePool::Rest(Node* node) {
  if (!node) return;
  if (node->Parent() && node->Parent()->Get<NodePool>())
    node->SetShown(false);
  else
    node->Destroy();
}

}  // namespace platform
