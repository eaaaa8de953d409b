#pragma once
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "battle/SkillDef.h"
#include "platform/Json.h"

namespace battle {

// The typed skill records of one `skill` section, indexed by id. Rows that are not objects and
// rows whose key is not an id written as plain decimal are left out: ids are matched as the
// table writes them.
class SkillBook {
 public:
  SkillBook() = default;
  explicit SkillBook(const platform::Json& section);

  // Null for an unknown id.
  const SkillDef* Find(int id) const;
  const SkillDef* Find(std::string_view id) const;
  size_t size() const { return defs_.size(); }

  // The book of the current scene's User table, empty until the table has arrived. It is built
  // once per table load: a record found here stays valid until the next table arrives.
  static const SkillBook& Current();

 private:
  std::unordered_map<int, SkillDef> defs_;
};

}  // namespace battle
