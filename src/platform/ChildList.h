#pragma once
#include <utility>
#include <vector>

#include "platform/Node.h"

namespace platform {

// The components T of a node's children not queued for removal, in order, as they were when
// listed: a loop over them may add or destroy children. The list lives in a buffer borrowed
// from a pool and given back when the list goes, so the loops of every turn, nested ones
// included, list without allocating once the pool has grown. Main thread only.
template <class T>
class ChildList {
 public:
  explicit ChildList(const Node* parent) : items_(Borrow()) {
    if (!parent) return;
    for (const auto& child : parent->Children())
      if (!child->Dying())
        if (T* t = child->template Get<T>()) items_.push_back(t);
  }
  ChildList(ChildList&& other) noexcept : items_(std::move(other.items_)) { other.moved_ = true; }
  ChildList(const ChildList&) = delete;
  ChildList& operator=(const ChildList&) = delete;
  ChildList& operator=(ChildList&&) = delete;
  ~ChildList() {
    if (moved_) return;
    items_.clear();
    Pool().push_back(std::move(items_));
  }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  T* operator[](size_t i) const { return items_[i]; }

 private:
  static std::vector<std::vector<T*>>& Pool() {
    static std::vector<std::vector<T*>> pool;
    return pool;
  }
  static std::vector<T*> Borrow() {
    std::vector<std::vector<T*>>& pool = Pool();
    if (pool.empty()) return {};
    std::vector<T*> buffer = std::move(pool.back());
    pool.pop_back();
    return buffer;
  }

  std::vector<T*> items_;
  bool moved_ = false;
};

}  // namespace platform
