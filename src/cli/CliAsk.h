#pragma once
// The output-folder questions on a terminal: --yes takes the proposal; without a terminal
// and without --yes the question stops the run.
#include "framework/Naming.h"

namespace pictavo::cli {

class CliReport;

class CliAsk : public SUIShareCustom {
public:
    CliAsk(bool yes, CliReport& report);
    Choice NotWritable(const std::string& proposal) override;
    Choice LowSpace(const std::string& proposal) override;

private:
    // Shows the question and its numbered answers; the answer's index, or -1 to stop.
    int Ask(const std::string& question, const std::vector<std::string>& answers);

    bool yes_;
    CliReport& report_;
};

} // namespace pictavo::cli
