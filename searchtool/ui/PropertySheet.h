#pragma once
// CPropertyPage and CPropertySheet: tabbed pages whose values are exchanged with their controls when a
// page is first shown, when it is left and when the sheet is confirmed.
//
// A page keeps one member per edited value. DoDataExchange(false) puts the members into the controls,
// DoDataExchange(true) reads and checks them; a failed check has already said why (through the
// prompter) and put the focus on the control. The sheet runs a page's OnInitDialog() the first time it
// becomes active, its OnKillActive() (the saving exchange) when the user leaves it, and refuses to leave
// a page whose exchange fails. Pages never shown keep the values their owner put in.
//
//   class CMyPage : public CPropertyPage {
//   public:
//       CMyPage() : CPropertyPage(1538, "General") { ...controls named after their ids... }
//       bool DoDataExchange(bool save) override { ... }
//   };
//   CPropertySheet tabs(parent);
//   tabs.AddPage(&page);
//   if (tabs.GetActivePage()->OnKillActive()) ...   // the sheet's OK
#include <QTabWidget>
#include <QWidget>

#include <string>
#include <vector>

class QLineEdit;

namespace searchtool {

class CPropertyPage : public QWidget
{
    Q_OBJECT
public:
    CPropertyPage(int templateId, const QString& caption, QWidget* parent = nullptr);

    // Members to controls (save false) or back, with the checks (save true).
    virtual bool DoDataExchange(bool save);
    // The page's first activation: loads the controls.
    virtual void OnInitDialog();
    // Every later activation.
    virtual void OnSetActive();
    // Leaving the page, or the sheet's OK: the saving exchange.
    virtual bool OnKillActive();

    int templateId() const { return m_nTemplateId; }
    QString caption() const { return m_strCaption; }
    // Whether the page has been shown since the sheet opened (its controls hold its values).
    bool initialised() const { return m_bInitDone; }
    void resetInitialised() { m_bInitDone = false; }
    void activate();

    // The checked integer exchange: on saving, `text` must be a decimal integer within [lo, hi]; otherwise
    // "Please enter an integer." or "Please enter an integer between %1 and %2." is shown, the edit takes
    // the focus and the result is false.
    static bool ExchangeInt(QLineEdit* edit, bool save, int32_t& value, int32_t lo, int32_t hi);
    static void ExchangeText(QLineEdit* edit, bool save, std::string& value);

private:
    int m_nTemplateId;
    QString m_strCaption;
    bool m_bInitDone = false;
};

class CPropertySheet : public QTabWidget
{
    Q_OBJECT
public:
    explicit CPropertySheet(QWidget* parent = nullptr);

    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return int(m_pages.size()); }
    CPropertyPage* GetPage(int i) const { return m_pages[size_t(i)]; }
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const { return currentIndex(); }
    // Makes page `i` the active one (its OnSetActive runs; leaving the old page must succeed).
    bool SetActivePage(int i);
    // A new opening: every page loads its controls again when first shown.
    void ResetPages();
    // Activates the current page when it has not been initialised (call when the sheet is shown).
    void ActivateCurrent();

private:
    void onCurrentChanged(int index);
    std::vector<CPropertyPage*> m_pages;
    int m_nActive = -1;
    bool m_bSwitching = false;
};

} // namespace searchtool
