#pragma once
// A page of the book form other than the record page: it lives in its tab and hears the form's
// opening, activation, page changes and closing.
#include <QWidget>

class TFBOOK;

class FBookPage : public QWidget
{
    Q_OBJECT
public:
    // Fills the tab `sheet` of the form.
    FBookPage(TFBOOK *form, QWidget *sheet);

    TFBOOK *form() const { return m_form; }
    QWidget *sheet() const { return m_sheet; }

    virtual void formShown() {}         // once, when the form is first shown
    virtual void formActivated() {}     // each time the form's opening steps run (DM->BOOK was closed)
    virtual void beforePageChange() {}  // the user changes the page, before the common steps
    virtual void pageSelected() {}      // the user selected this page
    virtual void afterPageChange() {}   // after the steps of whichever page was selected
    virtual void formClosing() {}       // after the record page's closing steps

private:
    TFBOOK *m_form;
    QWidget *m_sheet;
};
