/*
 * Asks the output-folder questions of the command-line run. Ask shows the question through the
 * report. With --yes it picks the first answer; without a terminal it stops the run with -1;
 * otherwise it prints numbered answers on stderr and reads one line from stdin.
 */
#include "cli/CliAsk.h"

#include "cli/CliReport.h"
#include "ui/LocalText.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace pictavo::cli {

CliAsk::CliAsk(bool yes, CliReport& report) : yes_(yes), report_(report) {}

int CliAsk::Ask(const std::string& question, const std::vector<std::string>& answers)
{
    report_.Message(question);
    if (yes_)
        return 0;
    if (!::isatty(0)) {
        report_.Message("Stopped: the output folder needs an answer; run on a terminal or pass --yes.");
        return -1;
    }
    for (std::size_t i = 0; i < answers.size(); ++i)
        std::fprintf(stderr, "  %zu) %s\n", i + 1, answers[i].c_str());
    std::fprintf(stderr, "Choice [1-%zu, anything else stops]: ", answers.size());
    std::string line;
    if (!std::getline(std::cin, line))
        return -1;
    // Only a single character counts. With two answers, "2" gives index 1, while "0", "3", "12" or
    // an empty line give answers.size(), which becomes -1 below.
    std::size_t n = line.size() == 1 && line[0] >= '1' ? static_cast<std::size_t>(line[0] - '1') : answers.size();
    return n < answers.size() ? static_cast<int>(n) : -1;
}

SUIShareCustom::Choice CliAsk::NotWritable(const std::string& proposal)
{
    int a = Ask(LocalText("当前路径下无法创建文件，推荐导出至") + "\n" + proposal, {LocalText("更换到推荐目录")});
    // The only answer, index 0, takes the proposal; anything else cancels.
    return a == 0 ? Choice::UseProposal : Choice::Cancel;
}

SUIShareCustom::Choice CliAsk::LowSpace(const std::string& proposal)
{
    // With no proposal there is nothing to move to, so the only answer is to continue.
    if (proposal.empty()) {
        int a = Ask(LocalText("输出目录剩余空间不足，继续处理可能导致部分任务失败"), {LocalText("继续处理")});
        return a == 0 ? Choice::Continue : Choice::Cancel;
    }
    // --yes takes the proposal, as everywhere else.
    int a = Ask(LocalText("输出目录剩余空间不足，继续处理可能导致部分任务失败，推荐导出至") + "\n" + proposal,
                {LocalText("更换到推荐目录"), LocalText("继续处理")});
    // Index 0 moves to the proposal (which --yes also picks), index 1 continues, and -1 cancels.
    return a == 0 ? Choice::UseProposal : a == 1 ? Choice::Continue : Choice::Cancel;
}

} // namespace pictavo::cli
