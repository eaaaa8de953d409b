#pragma once
#include <utility>

// Sets a process-wide value for one scope and puts the old one back however the scope ends
// (an ASSERT returns early): the unit tests share one process, and the next test must find the
// value as the game leaves it.
template <class T>
class ScopedValue {
 public:
  ScopedValue(T& target, T value)
      : target_(target), kept_(std::exchange(target, std::move(value))) {}
  ~ScopedValue() { target_ = std::move(kept_); }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

 private:
  T& target_;
  T kept_;
};
