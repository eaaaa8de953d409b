#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gs {

// A decoded application/x-www-form-urlencoded body. Keys are unique: a repeated key makes the
// whole form invalid, so no field can be read two different ways.
class Form {
 public:
  static constexpr size_t kMaxFields = 32;

  // nullopt for a malformed body: bad %-escape, repeated key, too many fields, empty key, or a
  // key or value that is not valid UTF-8 or holds a NUL.
  static std::optional<Form> Parse(std::string_view body);

  const std::string* Find(std::string_view key) const;
  // The field or "" when absent.
  std::string_view Get(std::string_view key) const;
  bool Has(std::string_view key) const { return Find(key) != nullptr; }
  size_t size() const { return fields_.size(); }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// Strict decimal integer: optional "-", 1..18 digits, nothing else.
std::optional<int64_t> ParseInt(std::string_view text);

// Length as the client counts it: UTF-16 units. nullopt for invalid UTF-8.
std::optional<size_t> Utf16Length(std::string_view text);

// Decodes one form component ("+" is a space). nullopt on a bad escape.
std::optional<std::string> UrlDecode(std::string_view text);

}  // namespace gs
