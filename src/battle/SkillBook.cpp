#include "battle/SkillBook.h"

#include <charconv>
#include <string>

#include "core/Tool.h"

namespace battle {

using platform::Json;

namespace {

// A key written as an id: decimal digits without a sign or leading zeros.
bool ParseId(std::string_view text, int& id) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

SkillBook::SkillBook(const Json& section) {
  if (!section.is_object()) return;
  defs_.reserve(section.size());
  for (const auto& [key, row] : section.items()) {
    int id = 0;
    if (ParseId(key, id) && row.is_object()) defs_.emplace(id, SkillDef::FromRow(id, row));
  }
}

const SkillDef* SkillBook::Find(int id) const {
  auto it = defs_.find(id);
  return it != defs_.end() ? &it->second : nullptr;
}

const SkillDef* SkillBook::Find(std::string_view id) const {
  int n = 0;
  return ParseId(id, n) ? Find(n) : nullptr;
}

const SkillBook& SkillBook::Current() {
  static const SkillBook empty;
  static SkillBook book;
  static std::uint64_t built_at = 0;
  static const Json* built_from = nullptr;
  const core::Tool* tool = core::Tool::Instance;
  if (!tool || !tool->userJob) return empty;
  auto section = tool->userJob->find("skill");
  if (section == tool->userJob->end()) return empty;
  if (built_at != core::Tool::tables_loaded || built_from != &*section) {
    book = SkillBook(*section);
    built_at = core::Tool::tables_loaded;
    built_from = &*section;
  }
  return book;
}

}  // namespace battle
