/*
 * Keeps keyed values in a map inside the process, so Commit has nothing to write and the data ends
 * with the object. A key holds either an integer or a text, and writing the other type replaces
 * it. Reads go through Find, which adds no key; writes go through Slot, which adds a missing one.
 */
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "platform/Store.h"

namespace platform {
namespace {

class MemoryStore final : public Store {
 public:
  int64_t GetInt(std::string_view key) const override {
    const Value* value = Find(key);
    const int64_t* number = value ? std::get_if<int64_t>(value) : nullptr;
    return number ? *number : 0;
  }

  std::string GetString(std::string_view key) const override {
    const Value* value = Find(key);
    const std::string* text = value ? std::get_if<std::string>(value) : nullptr;
    return text ? *text : std::string();
  }

  void SetInt(std::string_view key, int64_t value) override { Slot(key) = value; }

  void SetString(std::string_view key, std::string_view value) override {
    Value& slot = Slot(key);
    if (std::string* text = std::get_if<std::string>(&slot)) {
      text->assign(value);  // reuses the buffer of a document rewritten every frame
    } else {
      slot = std::string(value);
    }
  }

  // Compares in place, without the copy GetString makes. A missing key or an integer counts as
  // empty text, so it equals "" and nothing else.
  bool TextEquals(std::string_view key, std::string_view text) const override {
    const Value* value = Find(key);
    const std::string* stored = value ? std::get_if<std::string>(value) : nullptr;
    return stored ? *stored == text : text.empty();
  }

  bool HasKey(std::string_view key) const override { return Find(key) != nullptr; }

  void DeleteKey(std::string_view key) override {
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
  }

  void DeleteAll() override { values_.clear(); }
  void Commit() override {}

 private:
  using Value = std::variant<int64_t, std::string>;

  const Value* Find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
  }

  Value& Slot(std::string_view key) {
    auto it = values_.find(key);
    // A new slot holds integer 0, the variant's first alternative, until the caller assigns it.
    if (it == values_.end()) it = values_.emplace(std::string(key), Value()).first;
    return it->second;
  }

  // The transparent comparison lets find take a string_view without building a string.
  std::map<std::string, Value, std::less<>> values_;
};

}  // namespace

std::unique_ptr<Store> MakeMemoryStore() {
  return std::make_unique<MemoryStore>();
}

}  // namespace platform
