#pragma once
#include <string>

namespace battle {

class Attribute;

// The hero's attribute sheet "DesText": attack heads the first column, defence the second, and
// every further stat the hero has goes to the column the previous line did not.
struct AttrSheet {
  std::string text1;
  std::string text2;

  static AttrSheet Of(const Attribute& hero);
};

}  // namespace battle
