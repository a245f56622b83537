/*
 * Builds the label page from its generated form and wires its buttons. Three buttons each open one
 * of the TFBOOK_WK1, TFBOOK_WK2 and TFBOOK_WK3 screens as a modal dialog on the book form. Each
 * screen is a local object that lives only until execModal returns. Two more buttons open PDF
 * manuals.
 */
#include "catalogue/U_FBOOK_Labels.h"

#include "catalogue/U_FBOOK.h"
#include "catalogue/U_FBOOK_WK1.h"
#include "catalogue/U_FBOOK_WK2.h"
#include "catalogue/U_FBOOK_WK3.h"
#include "core/Manuals.h"
#include "platform/Dialogs.h"
#include "ui_U_FBOOK_Labels.h"

using namespace Qt::StringLiterals;

TFBOOK_Labels::TFBOOK_Labels(TFBOOK *form, QWidget *sheet)
    : FBookPage(form, sheet), ui(std::make_unique<Ui::TFBOOK_Labels>())
{
    ui->setupUi(this);
    Button3 = ui->Button3;
    Button13 = ui->Button13;
    Button10 = ui->Button10;

    // Each screen button runs its handler inside runGuarded.
    connect(Button13, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { Button13Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { Button3Click(); }); });
    connect(Button10, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { Button10Click(); }); });
    // The manual buttons call OpenManual directly, outside runGuarded.
    connect(ui->HelpPanel1, &QPushButton::clicked, this, [this] { OpenManual(this, u"manual_label.pdf"_s); });
    connect(ui->HelpPanel2, &QPushButton::clicked, this, [this] { OpenManual(this, u"label_sheets.pdf"_s); });
}

TFBOOK_Labels::~TFBOOK_Labels() = default;

void TFBOOK_Labels::Button13Click()
{
    TFBOOK_WK1 screen(form());
    execModal(&screen);
}

void TFBOOK_Labels::Button3Click()
{
    TFBOOK_WK2 screen(form());
    execModal(&screen);
}

void TFBOOK_Labels::Button10Click()
{
    TFBOOK_WK3 screen(form());
    execModal(&screen);
}
