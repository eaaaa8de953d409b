#include "platform/Json.h"

#include <memory>

namespace platform {
namespace {

// The serializer's output, pointed at the caller's string for the length of one dump.
class StringTarget final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  void write_character(char c) override { out->push_back(c); }
  void write_characters(const char* s, std::size_t length) override { out->append(s, length); }
  std::string* out = nullptr;
};

}  // namespace

void DumpInto(const Json& doc, std::string& out) {
  // Made once: the serializer takes its output through a shared pointer and builds an
  // indentation buffer when it is made.
  static thread_local const auto target = std::make_shared<StringTarget>();
  static thread_local nlohmann::detail::serializer<Json> serializer(target, ' ');
  out.clear();
  target->out = &out;
  serializer.dump(doc, false, false, 0);
  target->out = nullptr;
}

}  // namespace platform
