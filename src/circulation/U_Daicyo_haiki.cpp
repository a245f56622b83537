/*
 * Runs the discarded-books register in its own dialog instead of the shared register screen. The
 * period is loaded from this screen's row the first time the dialog is shown; a new row starts at
 * today for both dates. The period is written back when the dialog is done, however it closes, and
 * m_loaded makes that save happen once per showing. Button1 builds the discard query for the
 * chosen dates and sends it either to the report preview or to a UTF-8 CSV file.
 */
#include "circulation/U_Daicyo_haiki.h"

#include "circulation/DaicyoForm.h"
#include "core/MySQLite.h"
#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Progress.h"
#include "ui_U_Daicyo_haiki.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// The id that DM->OpenRegist uses for this screen's row of DM->RegistTB.
constexpr int kRegistId = 31;

} // namespace

TDaicyo_haiki::TDaicyo_haiki(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TDaicyo_haiki>())
{
    ui->setupUi(this);
    DateEdit1 = ui->DateEdit1;
    DateEdit2 = ui->DateEdit2;
    RadioGroup1 = ui->RadioGroup1;
    Button1 = ui->Button1;
    // The ids 0 and 1 are what output() returns, and Button1Click picks the preview or the CSV
    // file by them.
    m_output = new QButtonGroup(this);
    m_output->addButton(ui->RadioGroup1_0, 0);
    m_output->addButton(ui->RadioGroup1_1, 1);
    connect(Button1, &QPushButton::clicked, this, &TDaicyo_haiki::Button1Click);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TDaicyo_haiki::~TDaicyo_haiki() = default;

int TDaicyo_haiki::output() const { return m_output->checkedId(); }

void TDaicyo_haiki::setOutput(int index)
{
    if (QAbstractButton *b = m_output->button(index))
        b->setChecked(true);
}

void TDaicyo_haiki::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_loaded)
        FormShow();
}

void TDaicyo_haiki::FormShow()
{
    runGuarded(this, [this] {
        DM->OpenRegist(kRegistId, [](DataSet &row) {
            row.setValue(u"D1"_s, Clock::today());
            row.setValue(u"D2"_s, Clock::today());
        });
        // This is set once the row is open and before the dates are shown, so FormClose still
        // saves the row if showing the dates fails.
        m_loaded = true;
        DateEdit1->setDate(RegistDate(*DM->RegistTB, u"D1"_s));
        DateEdit2->setDate(RegistDate(*DM->RegistTB, u"D2"_s));
    });
}

void TDaicyo_haiki::done(int r)
{
    FormClose();
    QDialog::done(r);
}

void TDaicyo_haiki::FormClose()
{
    if (!m_loaded)
        return;
    // Clearing the flag before the save means the row is written at most once per showing, and the
    // next showEvent loads it again.
    m_loaded = false;
    SaveRegistRow(this, [this](DataSet &row) {
        // Each date is stored as the start of its day.
        row.setValue(u"D1"_s, DateEdit1->date().startOfDay());
        row.setValue(u"D2"_s, DateEdit2->date().startOfDay());
    });
}

void TDaicyo_haiki::Button1Click()
{
    runGuarded(this, [this] {
        const QDate from = DateEdit1->date();
        const QDate to = DateEdit2->date();
        // While no output is chosen, output() is -1 and the button does nothing.
        if (output() == 0) {
            Daicyo::ReportSpec setup;
            setup.title = u"廃 棄 図 書 一 覧"_s;
            setup.rangeLine = Daicyo::periodRangeLine(from, to);
            PreviewRegister(this, Daicyo::discardedQuery(from, to), setup);
        } else if (output() == 1) {
            writeCsv();
        }
    });
}

void TDaicyo_haiki::writeCsv()
{
    QString file = Dialogs::instance().saveFile(this, u"CSV出力"_s, QDir::home().filePath(u"廃棄図書.CSV"_s),
                                                u"CSV (*.CSV)"_s);
    if (file.isEmpty())
        return;
    // A name typed without an extension gets .CSV; a name with any other extension keeps it.
    if (QFileInfo(file).suffix().isEmpty())
        file += u".CSV"_s;
    const Daicyo::Query q = Daicyo::discardedQuery(DateEdit1->date(), DateEdit2->date());
    // The data set carries the query's SQL and parameters on the main connection, and the export
    // reads it while a dialog shows the progress.
    DataSet query(&DM->FDConnectionMain, QString());
    query.setSql(q.sql, q.params);
    DialogProgress progress(this);
    MySQLite::QueryToCsvUtf8(query, file, &progress);
}
