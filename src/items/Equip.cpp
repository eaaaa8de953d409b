#include "items/Equip.h"

#include <algorithm>

#include "core/Home.h"

namespace items {

void Equip::Load(const Json& f) {
  type = f.value("type", 0);
  num = f.value("num", 0);
  ispos = f.value("ispos", 0);
  use = f.value("use", 0);
}

void Equip::OnTap() {
  core::Home* home = core::Home::Instance;
  switch (type) {
    case 3:
      if (home) home->BackList(std::max(home->page - 1, 1));
      break;
    case 4:
      if (home) home->BackList(std::min(home->page + 1, 5));
      break;
    default:
      break;  // the item panels handle the other kinds
  }
}

}  // namespace items
