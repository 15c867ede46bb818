#pragma once
// Small pieces shared by the code that starts child programs.
#include <string>
#include <vector>

#include <unistd.h>

namespace pictavo {

// The argv/envp form of `texts`, null-terminated; valid while `texts` lives unchanged.
inline std::vector<char*> ExecPointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Closes a descriptor once; -1 afterwards.
inline void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace pictavo
