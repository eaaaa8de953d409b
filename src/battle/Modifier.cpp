#include "battle/Modifier.h"

#include <algorithm>
#include <iterator>

namespace battle {

uint64_t ModifierSource::NewInstance() {
  // Never reused, so a record whose buff is gone can never be taken by a later buff.
  static uint64_t last = 0;
  return ++last;
}

void ModifierList::Forget(const ModifierSource& source) {
  std::erase_if(records_, [&source](const Modifier& m) { return m.source == source; });
}

std::vector<Modifier> ModifierList::Of(const ModifierSource& source) const {
  std::vector<Modifier> out;
  std::copy_if(records_.begin(), records_.end(), std::back_inserter(out),
               [&source](const Modifier& m) { return m.source == source; });
  return out;
}

}  // namespace battle
