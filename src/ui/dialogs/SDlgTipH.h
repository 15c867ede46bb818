#pragma once
// The templated result box: the page of "tab_page" chosen by the template number, a message,
// the finish time and two buttons.
#include "ui/dialogs/SDlgBase.h"

#include <QString>
#include <QStringList>

namespace pictavo {

class SDlgTipH : public SDlgBase {
    Q_OBJECT

public:
    // Template numbers the program uses.
    static constexpr int kTemplateSucceeded = 0;  // "导出成功模版"
    static constexpr int kTemplateFailed = 1;     // "导出失败模版"
    static constexpr int kTemplatePartial = 5;    // "导出完成(部份成功)模板"
    static constexpr int kTemplateModuleDone = 16; // "二级模块操作导出成功弹窗"

    // Texts are shown as given (callers translate); empty button texts keep the layout's.
    SDlgTipH(int templateNumber, const QStringList& messages, const QString& okText, const QString& cancelText,
             const QString& title);

    int TemplateNumber() const { return template_; }

private:
    int template_;
};

} // namespace pictavo
