#include "platform/help/HelpWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTextBrowser>

namespace {

int argc = 1;
char arg0[] = "HelpWindowTest";
char* argv[] = {arg0, nullptr};

// Never destroyed: Qt's own globals must outlive the application object at exit.
QApplication& app()
{
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

std::string writeHelpFile()
{
    QString path = QDir::current().absoluteFilePath("help.html");
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray body = "<html><head><title>Test Help</title></head><body><h1 id=\"contents\">Contents</h1>"
                      "<p><a href=\"#late\">Late topic</a></p>";
    for (int i = 0; i < 300; ++i)
        body += "<p>Filler line " + QByteArray::number(i) + "</p>";
    body += "<h2 id=\"late\">Late topic</h2><p>The end.</p></body></html>";
    f.write(body);
    return path.toStdString();
}

struct Recorded
{
    std::string title, text;
    int count = 0;
};

} // namespace

class HelpWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app();
        help::setMessageHandler([this](const std::string& t, const std::string& x) {
            seen.title = t;
            seen.text = x;
            ++seen.count;
        });
    }
    void TearDown() override
    {
        help::closeAll();
        help::setMessageHandler({});
    }
    Recorded seen;
};

TEST_F(HelpWindowTest, MissingFileGivesTheCannotFindMessageAndNoWindow)
{
    const std::string missing = QDir::current().absoluteFilePath("nothere.html").toStdString();
    EXPECT_FALSE(help::showContents(nullptr, missing));
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.text, "Cannot find the " + missing + " file.");
    EXPECT_EQ(help::HelpWindow::find(missing), nullptr);
}

TEST_F(HelpWindowTest, ContentsAndContextOpenOneWindowAtTheirAnchors)
{
    const std::string file = writeHelpFile();
    ASSERT_TRUE(help::showContents(nullptr, file));
    help::HelpWindow* w = help::HelpWindow::find(file);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Test Help");
    EXPECT_EQ(w->currentAnchor(), "contents");
    EXPECT_TRUE(w->browser()->toPlainText().contains("Late topic"));
    QApplication::processEvents();
    const int top = w->browser()->verticalScrollBar()->value();

    ASSERT_TRUE(help::showContext(nullptr, file, "late"));
    EXPECT_EQ(help::HelpWindow::find(file), w) << "a second call reuses the open window";
    EXPECT_EQ(w->currentAnchor(), "late");
    QApplication::processEvents();
    EXPECT_GT(w->browser()->verticalScrollBar()->value(), top);
    EXPECT_EQ(seen.count, 0);

    // A link inside the file is followed; the window keeps the file.
    ASSERT_TRUE(help::showContents(nullptr, file));
    emit w->browser()->anchorClicked(QUrl("#late"));
    EXPECT_EQ(w->currentAnchor(), "late");
    emit w->browser()->anchorClicked(QUrl("http://127.0.0.1/elsewhere.html"));
    EXPECT_EQ(w->currentAnchor(), "late");
    EXPECT_EQ(w->browser()->source().toLocalFile().toStdString(), file);
}
