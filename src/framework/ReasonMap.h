#pragma once
#include <map>
#include <string>
#include <vector>

namespace pictavo {

// Paths grouped under their reason; reasons in plain string order, paths in arrival order.
using ReasonMap = std::map<std::string, std::vector<std::string>>;

// Number of paths in all groups.
std::size_t CountPaths(const ReasonMap& reasons);

} // namespace pictavo
