/*
 * Implements the shared serial-setting screen. Fields registered with addScanField run their
 * action on Enter, and scan shortens the typed number and hands it to the screen's setCopy.
 * Button1Click fills Renzoku1 (created on the first show) from a CSV file. Button2Click calls
 * setCopy for each listed number and deletes every line that succeeded. Closing refreshes DM->BOOK
 * when it is open and hides the apply controls.
 */
#include "catalogue/SerialForm.h"

#include "core/Mylib.h"
#include "core/MySQLite.h"
#include "core/U_DM.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Progress.h"

#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {
constexpr int kListHeight = 475;
}

TSerialForm::TSerialForm(QWidget *parent)
    : QDialog(parent), m_list(new DataSet(&DM->FDConnectionHM, u"Renzoku1"_s, this))
{
}

TSerialForm::~TSerialForm() = default;

void TSerialForm::setUpList(QPushButton *load, QPushButton *apply, QLabel *notDone, DataGrid *grid,
                            QPushButton *close)
{
    m_apply = apply;
    m_notDone = notDone;
    m_grid = grid;
    grid->setDataSet(m_list);
    // Only the Book_ID column gets a caption in the grid.
    grid->setTitle(u"Book_ID"_s, u"登録番号"_s);
    connect(load, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { Button1Click(); }); });
    connect(apply, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { Button2Click(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void TSerialForm::addScanField(QLineEdit *field, std::function<void()> onEnter)
{
    m_scanFields.insert(field, std::move(onEnter));
    field->setAttribute(Qt::WA_InputMethodEnabled, false);
    field->installEventFilter(this);
}

QString TSerialForm::ScanNumber(const QString &text)
{
    QString s = DigitsOnly(text);
    // For example, the 12 digits "123456789012" become "1678901", and the 13 digits
    // "9784834000011" keep their last nine, "834000011". Nine digits or fewer stay as they are.
    if (s.size() == 12)
        s = u"1"_s + s.mid(5, 6);
    if (s.size() > 9)
        s = s.right(9);
    return s;
}

bool TSerialForm::scan(QLineEdit *field)
{
    // The shortened text stays in the field even when canSet refuses or no copy matches. An empty
    // result reaches setCopy as 0.
    field->setText(ScanNumber(field->text()));
    if (!canSet())
        return false;
    if (setCopy(field->text().toLongLong()))
        return true;
    Dialogs::instance().information(this, u"該当する本はありません。"_s);
    return false;
}

void TSerialForm::flash(QLabel *label, int ms)
{
    label->show();
    // repaint draws the label at once rather than waiting for the event loop, so it is visible
    // during the wait.
    label->repaint();
    WaitMs(ms);
    label->hide();
}

void TSerialForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    runGuarded(this, [this] {
        // The work table is created before FormShow, so the list is there whatever the screen does
        // on its first show.
        DM->FDConnectionHM.exec(u"Create Table if not Exists Renzoku1(\rBook_ID integer not null\r);"_s);
        FormShow();
    });
}

void TSerialForm::done(int r)
{
    // The book form shows what was changed here.
    runGuarded(this, [] {
        // A closed book table is left alone; an open one is refreshed.
        if (DM->BOOK->isActive())
            DM->BOOK->refresh();
    });
    // The list and the apply controls are reset, so the next opening starts with nothing to apply.
    m_list->close();
    // Both pointers stay null until setUpList is called, hence the checks.
    if (m_apply)
        m_apply->hide();
    if (m_notDone)
        m_notDone->hide();
    QDialog::done(r);
}

bool TSerialForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const auto it = m_scanFields.constFind(qobject_cast<QLineEdit *>(watched));
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && it != m_scanFields.constEnd()) {
            // The field's action runs through runGuarded and the key is consumed.
            runGuarded(this, *it);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TSerialForm::Button1Click()
{
    // The old list is emptied before the file dialog, so cancelling that dialog leaves Renzoku1
    // empty.
    DM->FDConnectionHM.exec(u"Delete from Renzoku1"_s);
    if (m_list->isActive())
        m_list->refresh();
    const QString file = Dialogs::instance().openFile(this, u"CSV読込"_s, QDir::homePath(),
                                                      u"CSVファイル (*.CSV *.csv);;すべてのファイル (*)"_s);
    if (file.isEmpty())
        return;
    m_list->close();
    bool loaded = false;
    {
        DialogProgress progress(this);
        // The progress dialog belongs to this block and is gone before the list is reopened.
        loaded = MySQLite::CsvToTableCached(file, *m_list, MySQLite::Replace, &progress).done;
    }
    // A list that was not read offers nothing to apply.
    if (!loaded) {
        m_apply->hide();
        m_notDone->hide();
        return;
    }
    m_notDone->hide();
    m_list->open();
    m_grid->show();
    // Only the height changes; the width stays as it is.
    resize(width(), kListHeight);
    m_apply->show();
}

void TSerialForm::Button2Click()
{
    if (!canSet())
        return;
    Db::Connection &hm = DM->FDConnectionHM;
    struct Listed
    {
        qint64 row;
        qint64 bookId;
    };
    QList<Listed> rows;
    {
        // Lines are read into memory first, with their rowid, so each can be deleted while the
        // loop runs. A Book_ID that is not an integer is passed to setCopy as 0.
        QSqlQuery q = hm.exec(u"Select rowid, Book_ID From Renzoku1 Order By rowid"_s);
        while (Db::next(q)) {
            bool ok = false;
            const qint64 id = q.value(1).toLongLong(&ok);
            rows.append({q.value(0).toLongLong(), ok ? id : 0});
        }
    }
    // The list is closed during the pass and reopened afterwards to show the lines that are left.
    m_list->close();
    bool stopped = false;
    {
        DialogProgress progress(this);
        progress.start(int(rows.size()), u"CSV処理実行"_s);
        int done = 0;
        // Each copy is written on its own and its number leaves the list with it, so a pass that
        // stops half-way can simply be run again.
        for (const Listed &l : std::as_const(rows)) {
            // Cancel is checked before each copy, so copies already set before the cancel stay set
            // and leave the list.
            if ((stopped = progress.wasCanceled()))
                break;
            if (setCopy(l.bookId))
                hm.exec(u"Delete from Renzoku1 where rowid=?"_s, {l.row});
            progress.step(++done);
        }
        progress.finish();
    }
    m_list->open();
    // An empty list means every listed copy was set, so the not-done label is hidden.
    if (m_list->isEmpty()) {
        m_notDone->hide();
        return;
    }
    m_notDone->show();
    // After a cancel the remaining lines include unprocessed ones, so the no-copy message is shown
    // only for a completed pass.
    if (!stopped)
        Dialogs::instance().information(this, u"該当する本がない物がありました。"_s);
}
