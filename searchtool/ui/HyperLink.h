#pragma once
// CHyperLink: a line of text that opens a web or mail address when clicked.
//
// It shows its text underlined in the unvisited colour, in the hover colour while the mouse is over it (with
// a shadow copy of the text behind it when the shadow is on), and in the visited colour once it has been
// opened. The pointer is a hand over it. Its context menu opens the address, copies it, or saves it as an
// Internet shortcut (a ".url" file) in the favourites folder or on the desktop.
//
// The shortcut's file name is the shown text after its last "/", else after its last ":", else after its
// last "\", else the whole text, without blanks at either end and with ".url" appended: "For more
// utilities, visit https://www.x.example" gives "www.x.example.url". A name that comes out empty, "." or
// "..", or that holds a control character or a folder separator ("/" or "\"), is refused and nothing is
// written; so is an address with a line break.
//
//   auto* link = new searchtool::CHyperLink(dialog);
//   link->SetLink("https://www.x.example", "For more utilities, visit https://www.x.example", true);
//   link->SetShadow(false);
#include <QColor>
#include <QWidget>

#include <functional>
#include <string>

namespace searchtool {

// The special folders a link can save its shortcut in.
enum : int {
    kDesktopFolder = 0,   // the user's desktop
    kFavoritesFolder = 6, // the program's favourites folder
};

class CHyperLink : public QWidget
{
    Q_OBJECT
public:
    explicit CHyperLink(QWidget* parent = nullptr);

    void SetLink(const std::string& target, const std::string& text, bool adjustToFit);
    void SetTarget(const std::string& target) { m_strTarget = target; }
    void SetText(const std::string& text);
    // Makes the control as wide as its text, keeping its left edge, top and height.
    void SizeToText();
    void SetShadow(bool shadow);
    // Opens the address (a missing scheme guessed); on success the link shows as visited.
    bool Open();
    // Saves the address as a shortcut in a special folder; false when the name, the address or the folder
    // does not allow it or the file cannot be written.
    bool CreateShortcut(int folderId);
    void CopyShortcut() const;

    // The shortcut's file name for a shown text ("" when refused).
    static std::string ShortcutName(const std::string& text);
    // The colour the text is drawn in now.
    QColor textColour() const;

    std::string m_strText;
    std::string m_strTarget;
    QColor m_crUnvisited{0, 0, 238};
    QColor m_crVisited{85, 26, 139};
    int32_t m_bAdjustToFit = 1;
    int32_t m_bTrackHover = 1;
    QColor m_crHover{255, 0, 0};
    int32_t m_nState = 0; // 0 unvisited, 1 visited, 2 hovered
    int32_t m_bUnderline = 1;
    int32_t m_bShadow = 1;
    int32_t m_nStateBeforeHover = 0;
    int32_t m_bMenuShowing = 0;

    // Opens an address (tests replace it); the desktop's opener by default.
    std::function<bool(const std::string& url)> m_opener;
    // The folder of a special folder id ("" when there is none); the desktop by default, no favourites.
    std::function<std::string(int folderId)> m_folderOf;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

public:
    QSize sizeHint() const override;

private:
    void beginHover();
    void endHover();
    QFont linkFont() const;
};

} // namespace searchtool
