#pragma once
// The rules the shipped game tables keep, and the tables as shipped.
#include <string>
#include <vector>

#include "DataChecker.h"

namespace datarules {

// The six tables under Json/.
extern const std::vector<std::string> kFiles;

std::vector<datacheck::ShapeRule> Shapes();
std::vector<datacheck::RefRule> Refs();
std::vector<datacheck::RangeRule> Ranges();
std::vector<datacheck::NameRule> Names();
std::vector<datacheck::CodeRule> CodeRules();
datacheck::Rules AllRules();

datacheck::Tables LoadShipped(datacheck::Problems& problems);
// Read once; a test that plants a fault changes a copy.
const datacheck::Tables& Shipped();

}  // namespace datarules
