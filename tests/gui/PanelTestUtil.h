#pragma once
// What the module panel tests share: a main window with one panel current, files written into
// a fresh folder per case, a batch run until its summary is answered, and the summary's texts.
#include "GuiTestUtil.h"

#include "ui/DesktopOpen.h"
#include "app/ModuleManager.h"
#include "app/SDlgMain.h"
#include "ui/UiText.h"
#include "ui/dialogs/SDlgTipChina.h"
#include "app/FileIntake.h"
#include "framework/SDlgErrorResult.h"
#include "framework/TaskListModel.h"

#include <QComboBox>
#include <QEventLoop>
#include <QLabel>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pictavo::test {

// What a summary or failed-files dialog showed.
struct Seen {
    QString title;
    QStringList texts; // every text, the failed-files rows included
    QStringList rows;  // the failed-files dialog's rows: reasons and numbered paths
    QStringList lines; // a tip's own lines, so a check cannot be met by its title or buttons
    int form = -1;
};

inline void RecordDialog(SDlgBase* dialog, Seen* seen)
{
    seen->title = dialog->windowTitle();
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            seen->texts << label->text();
    if (auto* tip = dynamic_cast<SDlgTipChina*>(dialog)) {
        seen->lines = tip->Lines();
        seen->texts << seen->lines;
    }
    if (auto* error = dynamic_cast<SDlgErrorResult*>(dialog)) {
        seen->form = error->Form();
        for (const auto& row : error->Adapter().Rows())
            seen->rows << row.text;
        seen->texts << seen->rows;
    }
}

// Answers the next summary dialog (tip or failed-files dialog) with `button`, records it and
// leaves `loop`.
inline void AnswerSummary(const QString& button, Seen* seen, QEventLoop* loop)
{
    OnNextDialog([button, seen, loop](SDlgBase* dialog) {
        RecordDialog(dialog, seen);
        if (auto* b = dialog->findChild<QAbstractButton*>(button))
            b->click();
        else
            dialog->Recall();
        loop->quit();
    });
}

// Answers the failed-files dialog of a load with OK (the loading dialog before it stays).
inline void AnswerLoadFailures(Seen* seen)
{
    auto* timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, seen] {
        auto* error = dynamic_cast<SDlgErrorResult*>(NewestDialog());
        if (!error)
            return;
        timer->stop();
        timer->deleteLater();
        RecordDialog(error, seen);
        error->findChild<QAbstractButton*>(QStringLiteral("btn_ok"))->click();
    });
    timer->start();
}

// The translated `pattern` with each "%d" filled in turn.
inline QString Filled(const char* pattern, std::initializer_list<int> values)
{
    QString text = Tr(pattern);
    for (int value : values) {
        const qsizetype at = text.indexOf(QLatin1String("%d"));
        if (at >= 0)
            text.replace(at, 2, QString::number(value));
    }
    return text;
}

// The user's choice of a combo entry.
inline void Choose(QComboBox* box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// A main window with the panel `Part` current, and a fresh folder for each case.
template <class Part>
class PanelHarness {
public:
    PrivateFolders folders;
    SDlgMain* main = nullptr;
    Part* part = nullptr;
    std::filesystem::path dir;

    // Call from the test's init(); QVERIFY failures end the case.
    void Open()
    {
        dir = std::filesystem::path(folders.Path(QStringLiteral("case%1").arg(++run_)).toStdString());
        std::filesystem::create_directories(dir);
        main = SDlgMain::Create({}, nullptr, folders.Path(QStringLiteral("run/handoff.sock")).toStdString());
        CFileIntake::Install(main);
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
        part = dynamic_cast<Part*>(main->Manager()->Panel(Part::kModuleCode));
        QVERIFY(part);
        if (main->Manager()->CurrentCode() != Part::kModuleCode)
            QVERIFY(main->SwitchModule(Part::kModuleCode, 0));
        QCOMPARE(main->Manager()->Current(), static_cast<IModulePart*>(part));
    }

    // Call from the test's cleanup().
    void Close()
    {
        part->List().Clear();
        SDlgMain::Destroy();
        main = nullptr;
        part = nullptr;
    }

    // A path in the case's folder, its parent folders made.
    std::string Path(const std::string& name) const
    {
        const std::filesystem::path path = dir / name;
        std::filesystem::create_directories(path.parent_path());
        return path.string();
    }

    // Loads through the window's road for files (loading dialog, refusals, module switch).
    void Load(const std::vector<std::string>& paths)
    {
        main->loadFilesHandler(paths, Part::kModuleCode);
        QCoreApplication::sendPostedEvents();
    }

    template <class W>
    W* Find(const char* name) const
    {
        return part->host->template Find<W>(name);
    }

    QString Cell(int row, int column, int role = Qt::DisplayRole) const
    {
        return part->Model()->data(part->Model()->index(row, column), role).toString();
    }

    // Starts the batch and runs the event loop until its summary has been answered with
    // `button`; nothing is answered when the batch did not start. `started` runs right after
    // the start, before the batch's first event: what a running batch shows is read there.
    Seen RunBatch(const QString& button, const std::function<void()>& started = {})
    {
        Seen seen;
        QEventLoop loop;
        AnswerSummary(button, &seen, &loop);
        part->OnConvert();
        if (started)
            started();
        if (part->Converting())
            loop.exec();
        return seen;
    }

    // Runs the event loop until the batch has ended.
    void WaitBatchEnd()
    {
        QEventLoop loop;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!part->Converting())
                loop.quit();
        });
        watch.start();
        loop.exec();
    }

private:
    int run_ = 0;
};

} // namespace pictavo::test
