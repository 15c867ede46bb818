// Modules whose engines are not in the command line yet.
#include "cli/CliModules.h"
#include "cli/CliReport.h"

namespace pictavo::cli {

namespace {

// Takes no module options, so the caller reports any module option as unknown.
class NotYet : public ICliModule {
public:
    explicit NotYet(const char* key) : key_(key) {}
    const char* Key() const override { return key_; }
    const char* OptionsHelp() const override { return "  (not available yet)\n"; }
    int TakeOption(const std::vector<std::string>&, std::size_t) override { return 0; }
    // Skips all files and only prints a message on stderr, returning exit status 1 so scripts see
    // the run did nothing.
    int Run(const CommonOptions&, CliReport& report) override
    {
        report.Message(std::string(key_) + " is not available in this build yet");
        return 1;
    }

private:
    const char* key_;
};

} // namespace

std::unique_ptr<ICliModule> MakeCompressImageModule() { return std::make_unique<NotYet>("compressimage"); }

} // namespace pictavo::cli
