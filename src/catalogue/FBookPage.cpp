/*
 * Places the page in its tab's layout, made vertical with no margins when the sheet has none, and
 * registers it with the form.
 */
#include "catalogue/FBookPage.h"

#include "catalogue/U_FBOOK.h"

#include <QVBoxLayout>

FBookPage::FBookPage(TFBOOK *form, QWidget *sheet) : QWidget(sheet), m_form(form), m_sheet(sheet)
{
    auto *layout = sheet->layout() ? sheet->layout() : new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(this);
    form->addPage(this);
}
