#include "linktest/ui/QtPrompter.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>

using namespace linktest;
using namespace linktest::uitest;

TEST(QtPrompter, BoxesArePlainTextWithTheProgramTitleAndReturnTheButtonChosen)
{
    app();
    ResetProgramState();
    QtPrompter boxes;
    struct Case
    {
        MsgButtons buttons;
        QMessageBox::StandardButton press;
        MsgAnswer expected;
    };
    const Case cases[] = {
        {MsgButtons::Ok, QMessageBox::Ok, MsgAnswer::Ok},
        {MsgButtons::YesNo, QMessageBox::No, MsgAnswer::No},
        {MsgButtons::YesNo, QMessageBox::Yes, MsgAnswer::Yes},
        {MsgButtons::OkCancel, QMessageBox::Cancel, MsgAnswer::Cancel},
        {MsgButtons::YesNoCancel, QMessageBox::Cancel, MsgAnswer::Cancel},
    };
    for (const Case& c : cases) {
        QString text, title;
        Qt::TextFormat format = Qt::RichText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        whenModalAppears([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            text = box->text();
            title = box->windowTitle();
            format = box->textFormat();
            icon = box->icon();
            box->button(c.press)->click();
        });
        MsgAnswer a = boxes.ask("<b>http://127.0.0.1/a?b=1&c=2</b>\r\nsecond line", MsgIcon::Question,
                                c.buttons, "", MsgAnswer::Ok);
        EXPECT_EQ(a, c.expected);
        EXPECT_EQ(text, "<b>http://127.0.0.1/a?b=1&c=2</b>\nsecond line");
        EXPECT_EQ(format, Qt::PlainText);
        EXPECT_EQ(title, "Tessaron Link Test");
        EXPECT_EQ(icon, QMessageBox::Question);
    }
}

TEST(QtPrompter, UnattendedRunsWriteToStandardErrorAndTakeTheDefault)
{
    app();
    ResetProgramState();
    program().unattended = true;
    QtPrompter boxes;
    ::testing::internal::CaptureStderr();
    MsgAnswer a = boxes.ask("Pause?\r\nReally", MsgIcon::Question, MsgButtons::YesNo, "", MsgAnswer::No);
    std::string value = "kept";
    bool entered = boxes.input("Name", "", value);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(a, MsgAnswer::No);
    EXPECT_FALSE(entered);
    EXPECT_EQ(value, "kept");
    EXPECT_NE(err.find("Tessaron Link Test | question | Pause? / Really\n"), std::string::npos) << err;
    ResetProgramState();
}

TEST(QtPrompter, LineEndsForWidgets)
{
    EXPECT_EQ(toWidgetLines("a\r\nb\rc\nd"), "a\nb\nc\nd");
    EXPECT_EQ(toWidgetLines("\r\n\r\n"), "\n\n");
    EXPECT_EQ(toWidgetLines("end\r"), "end\n");
}
