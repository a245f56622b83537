/*
 * Implements the shared national-library title search. setUpSearch wires the three fields, the
 * search and detail buttons, and a read-only grid over wk. A search calls DM->NDLN2 with the
 * fields' texts while wk is closed, then reopens wk on its first row. The detail button turns the
 * current row's URL value into a book-page address and passes it to openBookPage. wk is closed
 * again when the dialog finishes.
 */
#include "catalogue/NdlTitleForm.h"

#include "core/U_DM.h"
#include "core/U_DM_NDL.h"
#include "core/U_Lookup.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/GridFilterRow.h"
#include "platform/Shell.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

TNdlTitleForm::TNdlTitleForm(QWidget *parent)
    : QDialog(parent), m_wk(new DataSet(&DM->FDConnectionHM, u"wk"_s, this))
{
    // The maximize button is offered, and the first show opens the screen maximized.
    setWindowFlag(Qt::WindowMaximizeButtonHint);
}

TNdlTitleForm::~TNdlTitleForm() = default;

void TNdlTitleForm::setUpSearch(QLineEdit *title, QLineEdit *author, QLineEdit *publisher, QPushButton *search,
                                QPushButton *detail, DataGrid *grid)
{
    m_title = title;
    m_fields = {title, author, publisher};
    m_search = search;
    m_grid = grid;
    for (QLineEdit *e : std::as_const(m_fields))
        e->installEventFilter(this);

    grid->setDataSet(m_wk);
    grid->setReadOnly(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The filter row goes directly above the grid when the grid's parent has a box layout;
    // otherwise it is only parented there.
    m_filterRow = new GridFilterRow(grid, grid->parentWidget());
    if (auto *box = qobject_cast<QBoxLayout *>(grid->parentWidget()->layout()))
        box->insertWidget(box->indexOf(grid), m_filterRow);

    connect(search, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { SearchClick(); }); });
    connect(detail, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { DetailClick(); }); });
}

void TNdlTitleForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Maximizing and FormActivate happen on the first show only; later shows change nothing.
    if (m_shown)
        return;
    m_shown = true;
    setWindowState(windowState() | Qt::WindowMaximized);
    runGuarded(this, [this] { FormActivate(); });
}

void TNdlTitleForm::done(int r)
{
    // wk is closed before the dialog finishes; the next SearchClick reopens it.
    m_wk->close();
    QDialog::done(r);
}

bool TNdlTitleForm::eventFilter(QObject *watched, QEvent *event)
{
    // Enter moves through title, author and publisher and back to the title; it never searches.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const qsizetype at = m_fields.indexOf(qobject_cast<QLineEdit *>(watched));
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && at >= 0) {
            // Indexes wrap with the modulo: Enter in the publisher field, index 2, goes to index
            // 0. Returning true stops the key there, so it never reaches the dialog or its default
            // button.
            m_fields.at((at + 1) % m_fields.size())->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TNdlTitleForm::SearchClick()
{
    // The scope guard re-enables the button on every exit, including an exception thrown from
    // NDLN2.
    m_search->setEnabled(false);
    const auto enable = qScopeGuard([this] { m_search->setEnabled(true); });
    // The texts are passed as typed, with no trimming, and empty fields included.
    const QString title = m_fields.at(0)->text();
    const QString author = m_fields.at(1)->text();
    const QString publisher = m_fields.at(2)->text();
    // wk is closed while NDLN2 runs, then reopened and placed on the first hit.
    m_wk->close();
    DM->NDLN2(title, author, publisher);
    m_wk->open();
    m_wk->first();
}

QString TNdlTitleForm::bookPageAddress()
{
    // An inactive or empty wk, or a blank URL value, gives an empty address, which DetailClick
    // reports instead of opening anything.
    if (!m_wk->isActive() || m_wk->isEmpty())
        return {};
    const QString id = m_wk->value(u"URL"_s).toString().trimmed();
    // Encoded, a book id read from an answer stays one path segment of the service's address.
    return id.isEmpty() ? QString() : QString(NdlBookPrefix() + UrlEncode(id));
}

void TNdlTitleForm::DetailClick()
{
    const QString address = bookPageAddress();
    if (address.isEmpty()) {
        Dialogs::instance().information(this, u"表示するためのデータがありません。"_s);
        return;
    }
    openBookPage(address);
}

void TNdlTitleForm::openBookPage(const QString &address)
{
    // A false result from openUrl is reported together with the address itself.
    if (!Shell::openUrl(QUrl(address)))
        Dialogs::instance().warning(this, u"このアドレスは開けません。\n"_s + address);
}
