// The history box: completion from the list, the order and length of a history across a restart, the
// add-on-change and save-on-destroy options, and the one script entry of the window's fields.
#include "searchtool/ui/HistoryCombo.h"

#include "searchtool/engine/base/ProgramKey.h"
#include "searchtool/res/StringTable.h"
#include "searchtool/ui/MainDlg.h"

#include "UiTestSupport.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace searchtool;

namespace {

const std::string kSection = "Software\\Test\\History";

// What a user's key press does: the edit's own handling, with its edited signal.
void type(CHistoryCombo& box, const QString& keys)
{
    for (QChar ch : keys) {
        const int key = ch == '\b' ? int(Qt::Key_Backspace) : int(ch.toUpper().unicode());
        const QString text = ch == '\b' ? QString() : QString(ch);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(box.lineEdit(), &press);
    }
}

struct Fixture : ::testing::Test
{
    void SetUp() override
    {
        test::app();
        registry::currentUser().removeKey(kSection);
    }
    registry::Store& store() { return registry::currentUser(); }
};

} // namespace

TEST_F(Fixture, CompletionFollowsTheCaseRuleAndNeverRunsOnADeletion)
{
    struct Case
    {
        std::vector<const char*> list;
        bool caseSensitive;
        const char* keys;
        const char* text;     // the edit text afterwards
        const char* selected; // the completed part, selected
    };
    const Case cases[] = {
        {{"Search"}, false, "se", "Search", "arch"},
        {{"Search"}, true, "se", "se", ""},
        {{"search", "Search"}, true, "Se", "Search", "arch"},
        {{"Search"}, false, "se\b", "Se", ""}, // Backspace takes the completion back and completes nothing
        {{"Search"}, true, "Sx", "Sx", ""},
    };
    for (const Case& c : cases) {
        CHistoryCombo box;
        box.SetOptions(5, true, true, c.caseSensitive, false);
        for (const char* entry : c.list)
            box.addItem(entry);
        box.show();
        box.lineEdit()->clear();
        type(box, c.keys);
        EXPECT_EQ(box.lineEdit()->selectedText().toStdString(), c.selected) << c.keys;
        EXPECT_EQ(box.Text(), c.text) << c.keys;
    }
}

TEST_F(Fixture, AHistoryKeepsItsOrderAndLengthAcrossARestart)
{
    for (int i = 1; i <= 5; ++i)
        store().setString(kSection, "Mask" + std::to_string(i), "m" + std::to_string(i));
    store().setString(kSection, "Mask", "current");
    {
        CHistoryCombo box;
        box.SetOptions(5, true, true, true, false);
        std::string owner;
        box.LoadHistory(store(), kSection, "Mask", &owner);
        // A current value missing from the list stands at the top, selected, and fills the owner's text.
        ASSERT_EQ(box.count(), 6);
        EXPECT_EQ(box.ItemText(0), "current");
        EXPECT_EQ(box.currentIndex(), 0);
        EXPECT_EQ(owner, "current");
        box.SetText("sixth"); // a new text goes to the top
        EXPECT_EQ(box.ItemText(0), "sixth");
        EXPECT_EQ(box.Text(), "sixth");
        ASSERT_TRUE(box.SaveHistory(store()));
    }
    // Only the first five were written: the oldest two dropped out.
    EXPECT_EQ(store().string(kSection, "Mask5").value_or(""), "m3");
    EXPECT_FALSE(store().string(kSection, "Mask6").has_value());
    CHistoryCombo again;
    again.SetOptions(5, true, true, true, false);
    store().removeValue(kSection, "Mask");
    again.LoadHistory(store(), kSection, "Mask");
    std::vector<std::string> got;
    for (int i = 0; i < again.count(); ++i)
        got.push_back(again.ItemText(i));
    EXPECT_EQ(got, (std::vector<std::string>{"sixth", "current", "m1", "m2", "m3"}));
}

TEST_F(Fixture, AddOnChangeAndSaveOnDestroyDoWhatTheySay)
{
    struct Case
    {
        bool addOnChange, saveOnDestroy;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        registry::currentUser().removeKey(kSection);
        {
            auto box = std::make_unique<CHistoryCombo>();
            box->SetOptions(5, true, c.addOnChange, true, c.saveOnDestroy);
            box->LoadHistory(store(), kSection, "Path");
            box->SetText("/set/by/the/program/");
            box->show();
            box->lineEdit()->setFocus();
            box->lineEdit()->setText("/typed/");
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(box->lineEdit(), &out);
            EXPECT_EQ(box->count(), c.addOnChange ? 2 : 0);
            if (c.addOnChange) {
                EXPECT_EQ(box->ItemText(0), "/typed/");
                EXPECT_EQ(box->m_strPrevious, "/typed/");
            }
            EXPECT_TRUE(box->AddIfNew("/typed/")); // there already: no second entry, still accepted
            EXPECT_FALSE(box->AddIfNew(""));
        }
        EXPECT_EQ(store().string(kSection, "Path1").value_or("<none>"),
                  c.saveOnDestroy ? "/typed/" : "<none>");
        EXPECT_EQ(store().string(kSection, "Path2").value_or("<none>"),
                  c.saveOnDestroy ? "/set/by/the/program/" : "<none>");
    }
}

TEST_F(Fixture, TheWindowsFieldsKeepOneScriptEntry)
{
    // The window shows "Use Script file: " texts itself; only its own push puts one into a list, in place of
    // the one there, so a text the program shows never adds a second.
    registry::currentUser().removeKey(kProgramRegistryKey);
    test::RecordingPrompter prompts;
    setPrompter(&prompts);
    CMainDlg dlg;
    dlg.show();
    QApplication::processEvents();
    const std::string prefix = strings().text(2150);
    auto scriptEntries = [&](CHistoryCombo& box) {
        int n = 0;
        for (int i = 0; i < box.count(); ++i)
            n += box.ItemText(i).compare(0, prefix.size(), prefix) == 0;
        return n;
    };
    for (const char* name : {"/scripts/a.qvs", "/scripts/b.qvs"}) {
        dlg.m_script.m_strFileName = name;
        dlg.m_script.m_items.assign(1, CSearchItem());
        dlg.ShowScriptInUse();
        EXPECT_EQ(dlg.m_cbSearch->Text(), prefix + name);
        dlg.PushHistory(*dlg.m_cbSearch, dlg.m_cbSearch->Text());
        EXPECT_EQ(scriptEntries(*dlg.m_cbSearch), 1) << name;
    }
    setPrompter(nullptr);
}
