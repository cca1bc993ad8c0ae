#pragma once
// The set-up dialog of one test ("Options"), its entry window for list entries ("PWIDURL") and the
// folder picker ("DirList"). The dialog is a view over an OptionsForm (OptionsModel.h): every rule
// lives in the model, the widgets only show the form and pass their events on. Controls carry their
// control names as object names ("txtRetries", "chkUseProxy", "lstStartURL", ...), so tests find
// them with findChild.
//
// It is left only through OK or Cancel: it has no close box, and Esc does nothing, since Cancel also
// closes the test database.
//
//   linktest::OptionsDialog dlg(mainWindow);
//   dlg.LoadScreensFromGlobals();
//   dlg.exec();                    // OK has saved into the test database; Cancel closed it
#include "linktest/ui/OptionsModel.h"

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeView;
class QComboBox;
class QFileSystemModel;

namespace linktest {

class OptionsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OptionsDialog(QWidget* parent = nullptr);

    // Fills the controls from the test settings.
    void LoadScreensFromGlobals();
    // The OK and Cancel buttons.
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdTabDefaults_Click();

    // The form as the controls hold it now; after changing it, showForm() puts it into the controls.
    OptionsForm& form();
    void showForm() { toControls(); }
    QTabWidget* tabOptions() const { return m_tabs; }

    // Replaces the entry window (tests answer it without a window).
    void setEntryWindowRunner(EntryWindowRunner run) { m_runEntry = std::move(run); }
    // Replaces the folder picker: given the current folder, returns the chosen one (empty: cancelled).
    void setFolderPicker(std::function<std::string(const std::string&)> pick)
    {
        m_pickFolder = std::move(pick);
    }

public slots:
    void reject() override; // Esc: nothing

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildStartTab(QWidget* tab);
    void buildListTab(QWidget* tab, const char* frame, const char* list, int n);
    void buildTestOptionsTab(QWidget* tab);
    void buildNetiquetteTab(QWidget* tab);
    void buildReportsTab(QWidget* tab);
    QWidget* listBlock(QWidget* parent, const char* list, int n);
    void toControls();   // form -> widgets
    void fromControls(); // widgets -> form (lists are kept in the form)
    void refreshList(OptionsList list, int select = -1);
    QListWidget* listWidget(OptionsList list) const;
    void listCommand(OptionsList list, int which); // 0 New, 1 Edit, 2 Delete
    void dependentControls();
    void selectFolder();

    OptionsForm m_form;
    QTabWidget* m_tabs = nullptr;
    QPushButton* m_defaults = nullptr;
    EntryWindowRunner m_runEntry;
    std::function<std::string(const std::string&)> m_pickFolder;
    bool m_checkingProxy = false;
};

// The entry window for one list entry: a URL with ID and password, a URL alone or a host:port.
class EntryWindow : public QDialog
{
    Q_OBJECT
public:
    EntryWindow(EntryValues& values, QWidget* parent = nullptr);
    // Shows the URL box alone (skip URLs, no-proxy hosts).
    void narrow();
    void cmdOK_Click();
    void cmdCancel_Click();

public slots:
    void reject() override { cmdCancel_Click(); }

private:
    void placeButtons();
    EntryValues& m_values;
    QLineEdit* m_url;
    QLineEdit* m_id;
    QLineEdit* m_password;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

// Runs the entry window modally over `parent`.
void RunEntryWindow(EntryValues& values, bool narrow, QWidget* parent);

// The folder picker: a tree of folders with the mount points in place of drives.
class DirList : public QDialog
{
    Q_OBJECT
public:
    explicit DirList(QWidget* parent = nullptr);
    // Sets the folder list (and the text box) to `folder` when it exists.
    void setFolder(const std::string& folder);
    std::string folder() const;
    QLabel* pnlWarn() const { return m_warn; }
    // EntryText after the window closed: the folder, or empty after Cancel.
    std::string EntryText;

private:
    QLineEdit* m_dir;
    QTreeView* m_tree;
    QComboBox* m_drives;
    QLabel* m_warn;
    QFileSystemModel* m_model;
};

} // namespace linktest
