#pragma once
// The file-manager adapters, generated from the command table and the rules, so that every
// file manager offers the same entries. Those that match by name or type alone get the
// closest filter their format can express; pictavo-shell checks the rules again at launch.
#include <optional>
#include <string>
#include <vector>

namespace pictavo {

struct AdapterFile {
    std::string path;    // relative to the data folder (share/): "nemo/actions/…"
    std::string content;
    bool executable = false;
};

// Characters an installed helper path may hold: it is written unquoted into Exec lines and
// python source. Letters, digits, non-ASCII UTF-8 and "/._+-".
bool IsPlainHelperPath(const std::string& helperPath);

// Every adapter for the helper at `helperPath` (absolute). `pythonTemplate` is the text of
// adapters/pictavo_menu.py.in. Nothing when the helper path is not plain.
std::optional<std::vector<AdapterFile>> GenerateAdapterFiles(const std::string& helperPath,
                                                             const std::string& pythonTemplate);

} // namespace pictavo
