/*
 * Holds the argument list and activation token handed over by later starts. One mutex guards them,
 * shared by the server thread calling Receive and the window thread calling Take.
 * ReadHandOffReporting shows a modal dialog for refused paths before returning the contents.
 */
#include "app/HandOffInbox.h"

#include "app/HandOff.h"
#include "app/HandOffFrame.h"
#include "framework/SDlgErrorResult.h"
#include "ui/UiText.h"

namespace pictavo {

std::vector<std::string> CHandOffInbox::List() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return list_;
}

void CHandOffInbox::SetList(std::vector<std::string> list)
{
    std::lock_guard<std::mutex> lock(lock_);
    list_ = std::move(list);
}

CHandOffInbox::Frame CHandOffInbox::Receive(const std::u16string& payload, std::string& token)
{
    if (const auto control = ParseControlPayload(payload)) {
        std::lock_guard<std::mutex> lock(lock_);
        token_ = control->token;
        token = control->token;
        return control->activate ? Frame::Activate : Frame::Ignored;
    }
    auto args = SplitArgumentsPayload(payload);
    if (!args)
        return Frame::Ignored;
    std::lock_guard<std::mutex> lock(lock_);
    // The second argument of a waiting list is its hand-off file name, and DeleteHandOffFile
    // checks that name before deleting.
    if (list_.size() >= 2)
        DeleteHandOffFile(list_[1]);
    list_ = std::move(*args);
    return Frame::Arguments;
}

bool CHandOffInbox::Take(std::vector<std::string>& list, std::string& token)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (list_.size() < 2)
        return false;
    list.clear();
    // Swapping with a cleared vector leaves list_ empty, so each list is taken once; the token
    // stays.
    list.swap(list_);
    token = token_;
    return true;
}

HandOffContents ReadHandOffReporting(const std::string& name)
{
    HandOffContents contents = ReadHandOffFile(name);
    if (contents.NeedsReport()) {
        ReasonMap refused;
        for (HandOffGroup& group : contents.rejected)
            refused[group.reason] = std::move(group.paths);
        const QString text = Tr(kHandOffFailedMessage).replace(QLatin1String("%d"), QString::number(CountPaths(refused)));
        SDlgErrorResult dialog(SDlgErrorResult::kFormImport, text, std::move(refused), QString(), Tr("提示"));
        dialog.DoModal();
    }
    return contents;
}

} // namespace pictavo
