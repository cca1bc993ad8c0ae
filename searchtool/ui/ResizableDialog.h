#pragma once
// CResizableDialog: a dialog the user can resize, whose registered controls move or stretch with its right
// and bottom edges, that never gets smaller than its first size, and that remembers its rectangle per
// dialog template in the registry.
//
// The rectangle lives in the section named by the template id in lower-case hexadecimal (template 124:
// "Software\Brenvik Software Inc.\QV32\7c"), DWORD values "top", "left", "right", "bottom" in screen
// pixels. It is stored when the dialog closes and before it is minimised, always as the normal (not
// maximised, not minimised) geometry, and restored when the dialog is first shown: never smaller than the
// dialog's own size, and moved back onto a screen when it would lie off every screen.
//
// Anchors: ANCHOR_MOVE_X moves a control right by the width change, ANCHOR_MOVE_Y down by the height
// change, ANCHOR_SIZE_X / ANCHOR_SIZE_Y stretch it instead (stretching wins over moving).
//
//   class CFileOpsDlg : public searchtool::CResizableDialog {
//   public:
//       CFileOpsDlg(QWidget* parent) : CResizableDialog(124, parent) {
//           ... build the controls at their template places ...
//           AddAnchor(m_list, ANCHOR_SIZE_X | ANCHOR_SIZE_Y);
//           AddAnchor(m_ok, ANCHOR_MOVE_Y);
//       }
//   };
#include <QDialog>
#include <QPointer>
#include <QRect>

#include <string>
#include <vector>

namespace searchtool {

enum : unsigned {
    ANCHOR_MOVE_X = 0x1,
    ANCHOR_MOVE_Y = 0x2,
    ANCHOR_SIZE_X = 0x4,
    ANCHOR_SIZE_Y = 0x8,
};

class CResizableDialog : public QDialog
{
    Q_OBJECT
public:
    CResizableDialog(unsigned templateId, QWidget* parent = nullptr);

    // Flags 0 are ignored. A control added after the dialog is shown is laid out from then on.
    void AddAnchor(QWidget* control, unsigned flags);
    // Registry section of the rectangle: the template id in "%x".
    virtual std::string GetSectionName() const;
    // The full registry key of that section.
    std::string sectionKey() const;

    unsigned templateId() const { return m_nTemplateId; }
    QSize minimumDialogSize() const { return QSize(m_nMinWidth, m_nMinHeight); }

    // Stores the rectangle now (closing and minimising do this themselves).
    void SaveRectangle();

    int32_t m_bRememberPosition = 1;
    int32_t m_bSizeGrip = 0;

protected:
    // Runs once, when the dialog is first shown: takes the minimum size and restores the stored rectangle.
    // Derived dialogs that override it call it first.
    virtual void OnInitDialog();

    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void done(int r) override;
    void closeEvent(QCloseEvent* e) override;

private:
    struct AnchorEntry
    {
        QPointer<QWidget> control;
        unsigned nFlags = 0;
    };
    void layoutAnchors(int dx, int dy);

    int m_nMinWidth = 0, m_nMinHeight = 0;
    int m_nLastWidth = 0, m_nLastHeight = 0;
    std::vector<AnchorEntry> m_aAnchors;
    unsigned m_nTemplateId;
    bool m_bInitDone = false;
    bool m_bStored = false;
};

// Fits a stored rectangle onto the screens: a rectangle that meets no screen is moved onto the primary one,
// and one larger than the screen it lands on is cut to it.
QRect clampToScreens(const QRect& r);

} // namespace searchtool
