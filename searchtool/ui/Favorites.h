#pragma once
// Favourites: named script files in one folder (the main window's "Favorites Path"), chosen from the menu
// bar's "Fav&orites" popup. A favourite's name is its file name without ".qvs".
//
// The popup keeps its two fixed items (Add to Favorites 40029, Organize Favorites 32772); behind them
// BuildFavoritesMenu() puts a separator (33001), one item per favourite in the folder listing's order
// (33002 to 33021, texts "1 name" ... with the mnemonic on the number, the tenth on its 0) and, past
// twenty, "&More Favorites..." (33022). Each item carries its favourite's name as its data.
//
// Names are checked before they become file names: an empty name, "." or "..", and names holding "/" or
// a control character are refused. A rename never replaces another favourite.
//
//   BuildFavoritesMenu(menu, "/home/me/.local/share/QV32/Favorites/*.qvs", [&](int id) { ... });
//   COrganizeFavoritesDlg dlg(pattern, mainDlg); dlg.exec();
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace searchtool {

class CMainDlg;

inline constexpr int ID_FAVORITES_SEPARATOR = 33001;
inline constexpr int ID_FAVORITE_FIRST = 33002;
inline constexpr int ID_MORE_FAVORITES = 33022;

// The folder of a pattern (up to and including its last "/") and its extension (from its last ".").
std::string PatternFolder(const std::string& pattern);
std::string PatternExtension(const std::string& pattern);
// The favourites' names in the folder listing's order.
std::vector<std::string> ListFavorites(const std::string& pattern);
// Whether a name may become a favourite's file name.
bool IsValidFavoriteName(const std::string& name);
// The menu text of favourite `position` (1 to 20).
std::string FavoriteMenuText(int position, const std::string& name);

// Rebuilds the popup from its third item on; each new item triggers `command` with its id.
void BuildFavoritesMenu(QMenu* menu, const std::string& pattern, const std::function<void(int id)>& command);

// Edits the favourite `file` in a script editor of its own; on "Use Script" the file the editor then
// holds becomes the main window's script in use. True when the editor ended with OK.
bool EditFavorite(CMainDlg& main, const std::string& file);

class CAddFavoriteDlg : public QDialog
{
    Q_OBJECT
public:
    CAddFavoriteDlg(std::string pattern, QWidget* parent = nullptr);
    std::string m_strName;
    std::string m_strPattern;
    QLineEdit* m_edName;
    bool DoDataExchange(bool save);
    void accept() override;
};

class COrganizeFavoritesDlg : public QDialog
{
    Q_OBJECT
public:
    // `main`: the window whose script in use Edit changes (may be null: Edit then does nothing).
    COrganizeFavoritesDlg(std::string pattern, CMainDlg* main, QWidget* parent = nullptr);
    std::string m_strPattern;
    QTableWidget* m_list;
    QPushButton *m_btnDelete, *m_btnRename, *m_btnEdit;

    void OnInitDialog();
    void OnEdit();
    void OnDelete();
    void OnRename();
    // The end of a label edit: the file renamed, or the old label back.
    void OnEndLabelEdit(QTableWidgetItem* item);

private:
    void fill();
    int selectedRow() const;
    void select(int row);
    void updateButtons();
    std::string fileOf(const std::string& name) const;
    CMainDlg* m_pMain;
    bool m_bFilling = false;
};

class CSelectFavoritesDlg : public QDialog
{
    Q_OBJECT
public:
    CSelectFavoritesDlg(std::string pattern, QWidget* parent = nullptr);
    std::string m_strPattern;
    std::string m_strName; // the chosen name after OK
    QTableWidget* m_list;
    QPushButton* m_btnSelect;
    void OnInitDialog();
    void accept() override;
};

} // namespace searchtool
