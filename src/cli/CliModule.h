#pragma once
// One module of the command line: its options and its batch.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pictavo::cli {

class CliReport;

// A mistake in the command line: exit status 2 with the message.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CommonOptions {
    std::optional<std::string> outputDir; // -o: the custom output folder; else beside each source
    std::optional<bool> subfolder;        // overrides "doneCreatDir" for this run
    bool json = false;
    bool quiet = false;
    bool yes = false;
    std::vector<std::string> paths;
};

class ICliModule {
public:
    virtual ~ICliModule() = default;
    virtual const char* Key() const = 0;
    // Takes the module option at args[i] (with its value): answers how many arguments it
    // used, 0 when the option is not one of its own. Throws UsageError on a bad value.
    virtual int TakeOption(const std::vector<std::string>& args, std::size_t i) = 0;
    // Lists the files and converts them; answers the exit status.
    virtual int Run(const CommonOptions& common, CliReport& report) = 0;
};

// The value after option args[i]; throws UsageError when it is missing.
const std::string& OptionValue(const std::vector<std::string>& args, std::size_t i);
// A whole number in [min, max]; throws UsageError naming the option otherwise.
int ParseIntOption(const std::string& option, const std::string& value, int min, int max);

} // namespace pictavo::cli
