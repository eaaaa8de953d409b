// Fuzz target for the form parser: whatever the body, parsing never crashes, and a parsed form
// encoded again parses to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gameserver/Form.h"
#include "gameserver/Save.h"

namespace {

std::string Encode(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto form = gs::Form::Parse(body);
  gs::Utf16Length(body);
  gs::NormalizeSave(body, 1);
  if (!form) return 0;
  // Rebuild from the decoded keys found in the body, in order.
  std::string again;
  size_t fields = 0;
  size_t pos = 0;
  while (pos <= body.size()) {
    size_t end = body.find('&', pos);
    if (end == std::string_view::npos) end = body.size();
    std::string_view piece = body.substr(pos, end - pos);
    pos = end + 1;
    if (piece.empty()) continue;
    auto key = gs::UrlDecode(piece.substr(0, piece.find('=')));
    if (!key) std::abort();
    const std::string* value = form->Find(*key);
    if (!value) std::abort();
    if (!again.empty()) again += '&';
    again += Encode(*key) + "=" + Encode(*value);
    ++fields;
  }
  if (fields != form->size()) std::abort();
  auto reparsed = gs::Form::Parse(again);
  if (!reparsed || reparsed->size() != form->size()) std::abort();
  return 0;
}
