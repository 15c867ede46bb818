#pragma once
// Names of the runner's temporary files.
#include <string>

namespace pictavo {

// `count` characters from the system's cryptographic random source: each one first draws its
// class (capital letter, small letter, digit), then the character within it.
std::string RandomLettersAndDigits(std::size_t count);

// The stem of a prepared copy of `source`: its title, "_" and 16 random characters. A title
// that could not stand in a list line (not UTF-8, control characters) is left out, and a
// long one is cut so that the name stays within the file system's limit.
std::string PreparedStem(const std::string& source);

// Whether `path` can be one line of the list file as it stands: valid UTF-8 without control
// characters (a line break would split it, and the script reads the list as UTF-8).
bool FitsListLine(const std::string& path);

} // namespace pictavo
