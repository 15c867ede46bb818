// pictavo-shell-gen OUTDIR HELPER TEMPLATE: writes the file-manager adapters for the helper at
// HELPER below OUTDIR (laid out as the data folder share/), from the python template TEMPLATE.
#include "shellext/AdapterFiles.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    // Exit status 2 marks a usage error; 1 marks a failure to read, a refused helper path or a
    // failure to write.
    if (argc != 4) {
        std::cerr << "usage: pictavo-shell-gen OUTDIR HELPER TEMPLATE\n";
        return 2;
    }
    std::ifstream in(argv[3], std::ios::binary);
    if (!in) {
        std::cerr << "pictavo-shell-gen: cannot read " << argv[3] << "\n";
        return 1;
    }
    // The template is read whole as raw bytes.
    const std::string tmpl{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // An empty result means the helper path was refused.
    const auto files = pictavo::GenerateAdapterFiles(argv[2], tmpl);
    if (!files) {
        std::cerr << "pictavo-shell-gen: the helper path must be absolute and hold only letters, digits and "
                     "\"/._+-\": "
                  << argv[2] << "\n";
        return 1;
    }
    for (const pictavo::AdapterFile& f : *files) {
        const fs::path target = fs::path(argv[1]) / f.path;
        std::error_code ec;
        // A failure here is not reported itself; it shows up as the write error below.
        fs::create_directories(target.parent_path(), ec);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out << f.content;
        out.close();
        // Checked after close so a failed final flush is caught too.
        if (!out) {
            std::cerr << "pictavo-shell-gen: cannot write " << target << "\n";
            return 1;
        }
        const auto perms = f.executable ? fs::perms(0755) : fs::perms(0644);
        // The mode is replaced outright, so the umask plays no part; a failure here is ignored.
        fs::permissions(target, perms, fs::perm_options::replace, ec);
    }
    return 0;
}
