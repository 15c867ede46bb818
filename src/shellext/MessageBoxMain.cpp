// pictavo-shell-message: the menu helper's message box where the desktop offers none (the
// helper itself stays free of the widget libraries, which it would load for every menu). The
// text comes on standard input, already in the user's language.
#include "ui/LocalText.h"
#include "shellext/ShellCommands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    QApplication app(argc, argv);
    const std::string_view caption = pictavo::kShellDisplayName;
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
                    QString::fromStdString(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowIcon(QIcon::fromTheme(QString::fromLatin1(pictavo::kShellIconName.data(),
                                                           static_cast<qsizetype>(pictavo::kShellIconName.size()))));
    box.button(QMessageBox::Ok)->setText(QString::fromStdString(pictavo::LocalText("确定")));
    box.exec();
    return 0;
}
