/*
 * Turns a raw form body into decoded, validated key/value pairs, and supplies the strict integer
 * and text-length parsing applied to such fields. Parse splits on "&" and "=" before it decodes,
 * so an escaped separator stays part of its text, and one bad piece rejects the whole body.
 * Lookups scan the fields in order and return pointers or views into the Form, which must outlive
 * them.
 */
#include "gameserver/Form.h"

namespace gs {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Every field is text, checked here once for every backend: a NUL would cut it short in one
// (libpq's C strings) and not in the other, and invalid UTF-8 is refused by PostgreSQL.
bool CleanText(std::string_view text) {
  return text.find('\0') == std::string_view::npos && Utf16Length(text).has_value();
}

}  // namespace

std::optional<std::string> UrlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // Both digits must be there: for "%4" at the end, i + 2 equals the size and the escape is
      // refused.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = HexValue(text[i + 1]);
      int lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<Form> Form::Parse(std::string_view body) {
  Form form;
  size_t pos = 0;
  // An empty body or a trailing "&" leaves pos equal to the size; that last empty piece is skipped
  // and pos then passes the end.
  while (pos <= body.size()) {
    size_t end = body.find('&', pos);
    if (end == std::string_view::npos) end = body.size();
    std::string_view piece = body.substr(pos, end - pos);
    pos = end + 1;
    if (piece.empty()) continue;
    size_t eq = piece.find('=');
    // Without "=", eq is npos and the whole piece becomes the key, so "a" reads the same as "a=".
    std::string_view raw_key = piece.substr(0, eq);
    std::string_view raw_value =
        eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
    auto key = UrlDecode(raw_key);
    auto value = UrlDecode(raw_value);
    if (!key || !value || key->empty() || !CleanText(*key) || !CleanText(*value)) {
      return std::nullopt;
    }
    // Compared after decoding, so "a=1&%61=2" counts as a repeated key.
    if (form.Find(*key)) return std::nullopt;
    if (form.fields_.size() >= kMaxFields) return std::nullopt;
    form.fields_.emplace_back(std::move(*key), std::move(*value));
  }
  return form;
}

const std::string* Form::Find(std::string_view key) const {
  for (const auto& [k, v] : fields_) {
    if (k == key) return &v;
  }
  return nullptr;
}

std::string_view Form::Get(std::string_view key) const {
  const std::string* v = Find(key);
  return v ? std::string_view(*v) : std::string_view{};
}

std::optional<int64_t> ParseInt(std::string_view text) {
  bool negative = !text.empty() && text[0] == '-';
  std::string_view digits = negative ? text.substr(1) : text;
  // 18 digits stay below 10^18, so neither the loop nor the negation can overflow int64_t.
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

std::optional<size_t> Utf16Length(std::string_view text) {
  size_t units = 0;
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    int len;
    uint32_t cp;
    if (c < 0x80) {
      len = 1;
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return std::nullopt;
    }
    // Tested before the continuation bytes are read, so a sequence cut off by the end of the text
    // is refused, not read past.
    if (i + len > text.size()) return std::nullopt;
    for (int k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // Bytes C0 80 decode to 0, below kMin[2] = 0x80, so this overlong NUL is refused.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    // Code points from U+10000 up take a surrogate pair: a four-byte emoji counts 2, the
    // three-byte euro sign 1.
    units += cp >= 0x10000 ? 2 : 1;
    i += len;
  }
  return units;
}

}  // namespace gs
