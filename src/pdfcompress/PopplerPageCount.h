#pragma once
// The poppler adapter of this module: page counts only.
#include <optional>
#include <string>

namespace pictavo {

// The page count poppler reads from the PDF at `path`; none when poppler cannot open it
// (missing, damaged beyond repair), kPagesPasswordProtected when it needs a password. An
// opened document may answer 0.
std::optional<int> PopplerPageCount(const std::string& path);

} // namespace pictavo
