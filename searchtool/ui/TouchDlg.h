#pragma once
// Touch: the last-write (and on request last-access) time and the attributes of many files at once.
//
// CTouchDlg (template 108) asks for the choice (date and time only, attributes only, or both), a date and
// a time in the locale's forms (or a number of seconds to add to each file's own times), and a state for
// each of the four attributes: set, clear, or leave (the box's third state). TouchSearchFiles runs it over
// the files the fields select, TouchSelectedFiles over the files of the selected result lines; both
// preset the attribute boxes from what the files have in common.
//
// On this system (platform/files): read-only is the owner's write permission; hidden, system and archive
// live in the extended attribute "user.dos.attrib" (a name beginning with "." is always hidden); times are
// set with utimensat. A file's creation time cannot be set here at all: the dialog says so and keeps
// "Also Set Creation Date" off. Folders keep their times. Files that vanished since they were listed are
// passed over; files whose times or attributes could not all be set are named at the end.
//
//   std::vector<std::string> names = {"/data/a.txt", "/data/b.txt"};
//   int n = searchtool::TouchSelectedFiles(names, parent);   // the dialog, then every file; 0 on Cancel
#include "platform/files/FileTimes.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace searchtool {

class CFileList;

class CTouchDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CTouchDlg(QWidget* parent = nullptr);

    // The fields to the controls (false) or back, with the checks (true): an integer of seconds, a valid
    // date and time; a failed check has said why and answers false.
    bool DoDataExchange(bool save);
    // The current date and time into m_strDate and m_strTime, in the locale's forms.
    void SetNow();
    // "&Update": the current date and time; every other control back to its value at opening.
    void OnUpdate();
    // An attribute box was clicked: "date and time only" becomes "attributes only".
    void OnAttributeClicked();

    std::string m_strDate, m_strTime;
    int32_t m_nArchive = 2, m_nHidden = 2, m_nSystem = 2, m_nReadOnly = 2; // 0 clear, 1 set, 2 leave
    int32_t m_nMode = 0; // 0 date and time, 1 attributes, 2 both
    int32_t m_bCreation = 0, m_bAccess = 0;
    int32_t m_nAddSeconds = 0;
    files::FileTime m_ftTime = 0; // the date and time entered, as a local file time

    QRadioButton* m_pMode[3] = {};    // 1091, 1092, 1097
    QCheckBox* m_pCreation = nullptr; // 1098
    QCheckBox* m_pAccess = nullptr;   // 1099
    QLineEdit* m_pDate = nullptr;     // 1003
    QLineEdit* m_pTime = nullptr;     // 1001
    QLineEdit* m_pSeconds = nullptr;  // 1002
    QCheckBox* m_pReadOnly = nullptr; // 1093
    QCheckBox* m_pArchive = nullptr;  // 1094
    QCheckBox* m_pHidden = nullptr;   // 1095
    QCheckBox* m_pSystem = nullptr;   // 1096

protected:
    void showEvent(QShowEvent* e) override;
    void accept() override;

private:
    bool m_bInitDone = false;
};

// What became of one file.
enum class TouchResult { Done, Gone, Failed };

// Touches one file or folder: the three times are local file times, 0 for "not given" (the creation
// time cannot be set on this system and is ignored); `addSeconds` moves the file's own times instead of
// setting them; the four states are 0 clear, 1 set, 2 leave, applied when `applyAttributes`.
TouchResult TouchFile(const std::string& path, files::FileTime writeTime, files::FileTime creationTime,
                      files::FileTime accessTime, int32_t addSeconds, int32_t archive, int32_t hidden,
                      int32_t system, int32_t readOnly, bool applyAttributes);

// The dialog over the files of a list (the walk's attributes preset it), then every file; the number of
// files processed, 0 with no dialog for an empty list. `stop`, when given, ends the touching when set;
// `pump` runs between files. A /T date and time ("date time", "Now" for now) presets the dialog.
int TouchSearchFiles(CFileList& list, QWidget* parent, const int32_t* stop = nullptr,
                     const std::function<void()>& pump = {}, const std::string& presetTime = {});
int TouchSelectedFiles(const std::vector<std::string>& names, QWidget* parent, const int32_t* stop = nullptr,
                       const std::function<void()>& pump = {});

} // namespace searchtool
