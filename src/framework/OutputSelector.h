#pragma once
// The output selector of a PDF panel: the box "cbx_outdir" (0 the custom folder, 1 beside the
// source, 2 choose another folder) and the button "btn_opendir". It reads and writes the
// panel's settings through the two references it is given.
#include <QString>

#include <functional>
#include <string>

class QComboBox;

namespace pictavo {

class SCtrlPart;

class COutputSelector {
public:
    COutputSelector(SCtrlPart* host, std::function<std::string&()> folder, std::function<int&()> type);

    // Finds and fills the controls; `browse` runs for choice 2 (posted by the caller).
    void SetUp(std::function<void()> browse);
    // Shows the folder outputs go to, and whether they go beside their sources.
    void Redraw();
    // The box's choice (0, 1 or 2).
    void Choose(int index);
    // The folder a browse chose (empty: cancelled, the last choice stays).
    void Browsed(const QString& chosen);
    // The folder outputs go to, with the product folder when the setting asks for one.
    QString FolderText() const;

private:
    // The output folder, made when missing; "该目录不存在" when neither works.
    void OpenFolder();

    SCtrlPart* host_;
    std::function<std::string&()> folder_;
    std::function<int&()> type_;
    std::function<void()> browse_;
    QComboBox* box_ = nullptr;
    int lastChoice_ = 0;
};

} // namespace pictavo
