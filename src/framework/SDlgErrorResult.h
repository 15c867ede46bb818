#pragma once
// The failed-files dialog: a message over a list of paths grouped under their reason. Form 0
// after adding files, form 1 after a batch that exported nothing, form 2 after a batch that
// exported something (its OK button leads to the output).
#include "ui/dialogs/SDlgBase.h"
#include "framework/ReasonMap.h"

#include <QString>

#include <functional>
#include <vector>

namespace pictavo {

// The dialog's rows: per reason a title row, then "n. path" numbered from 1 within the reason.
class LVAdapterErrorResultData {
public:
    enum class Kind { Title, Entry };
    struct Row {
        Kind kind;
        QString text;
    };
    explicit LVAdapterErrorResultData(const ReasonMap& reasons);
    const std::vector<Row>& Rows() const { return rows_; }

private:
    std::vector<Row> rows_;
};

class SDlgErrorResult : public SDlgBase {
    Q_OBJECT

public:
    static constexpr int kFormImport = 0;
    static constexpr int kFormExportNone = 1;
    static constexpr int kFormExportSome = 2;

    // `okText` empty: the form's own ("确定", or "前往导出文件夹" in form 2). Texts are translated.
    SDlgErrorResult(int form, const QString& message, ReasonMap reasons, const QString& okText, const QString& title);

    int Form() const { return form_; }
    const LVAdapterErrorResultData& Adapter() const { return adapter_; }
    // Called with the result when the dialog ends, if set.
    std::function<void(int)> onResult;

    void EndDialog(int code) override;

private:
    int form_;
    ReasonMap reasons_;
    LVAdapterErrorResultData adapter_;
};

} // namespace pictavo
