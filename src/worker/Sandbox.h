#pragma once
// What a worker does to itself before it reads a byte of a file: no new privileges, a system
// call filter (no process creation, exec, network, ptrace or mounting), and where the kernel
// has Landlock, a file-system ruleset: read the system's libraries, fonts and data and the
// program's own files, write only its private folder.
#include <string>
#include <vector>

namespace pictavo {

struct SandboxReport {
    bool noNewPrivileges = false;
    bool systemCallFilter = false;
    int landlockAbi = 0;  // 0: the kernel has no Landlock, or it could not be applied
    std::string Text() const;
};

// Folders the worker may read beneath: the system's and the program's (`programFolder`).
std::vector<std::string> SandboxReadFolders(const std::string& programFolder);

// Applies every layer the kernel offers; each that fails leaves the others in place.
SandboxReport EnterSandbox(const std::string& privateFolder, const std::string& programFolder);

} // namespace pictavo
