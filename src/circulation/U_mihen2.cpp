/*
 * Shows every open loan (kashiFlg = 1) with the user's name and the book's title and call number,
 * in one of six orders chosen by a radio group. The list is read once in the default order when
 * the dialog is first shown. Each later choice closes the list, puts a new order line in place and
 * reads it again. Closing the dialog closes the list. Printing lays a report over the list's rows
 * and previews it, and the export hands the grid to the spreadsheet export; edits in the grid are
 * written to kashibo by AutoID.
 */
#include "circulation/U_mihen2.h"

#include "core/Mylib.h"
#include "core/U_DM.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/GridFilterRow.h"
#include "platform/Report.h"
#include "ui_U_mihen2.h"

#include <QButtonGroup>
#include <QHeaderView>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

// The first four lines of the list's statement; the order line follows.
const QString kSelect = u"Select kashibo.*,Seito_No,Name,syomei2,kashidashibi,seikyu From kashibo \n"
                        " Left Join Name On kashibo.Name_ID=Name.Name_ID\n"
                        " Left join Book On kashibo.Book_ID=Book.Book_ID\n"
                        " where kashibo.kashiFlg=1 \n"_s;
// Used when no order is chosen: by user number, then lending date, the same as choice 0.
const QString kFirstOrder = u"  Order By Name_ID,kashidashibi"_s;
// A calculated copy of NAME_ID under this name is what the report's first column reads, so the
// report does not read NAME_ID itself.
const QString kUserNumber = u"利用者番号"_s; // the calculated copy of NAME_ID the report prints

QVector<FieldDef> listFields()
{
    constexpr auto S = FieldType::String;
    constexpr auto DT = FieldType::DateTime;
    // Copies a definition and marks it read-only: these columns come from the Name and Book joins,
    // while updates go to kashibo only.
    const auto shownOnly = [](FieldDef d) {
        d.readOnly = true;
        return d;
    };
    // AutoID is the key that setUpdateTable names; it is hidden and cannot be edited.
    FieldDef key{u"AutoID"_s, FieldType::AutoInc, 0};
    key.key = true;
    key.readOnly = true;
    key.visible = false;
    FieldDef userNumber{kUserNumber, S, 6, u"番号"_s};
    userNumber.calculated = true;
    return {key,
            {u"NAME_ID"_s, S, 6, u"利用者番号"_s},
            {u"seitoNo"_s, S, 5, u"運用番号"_s},
            shownOnly({u"NAME"_s, S, 40, u"氏名"_s}),
            {u"BOOK_ID"_s, FieldType::Integer, 0, u"図書番号"_s},
            shownOnly({u"syomei2"_s, S, 60, u"書名"_s}),
            {u"kashidashibi"_s, DT, 0, u"貸出日"_s},
            {u"henkyakuyotei"_s, DT, 0, u"返却予定日"_s},
            {u"henkyakubi"_s, DT, 0},
            {u"kashiFlg"_s, S, 1, u"貸出F"_s},
            shownOnly({u"seito_No"_s, S, 6}),
            shownOnly({u"seikyu"_s, S, 20, u"請求記号"_s}),
            userNumber};
}

// A null date prints as an empty cell, and a date with a time prints without the time of day.
QString shortDate(const Field &f) { return f.isNull() ? QString() : f.asDateTime().date().toString(u"yyyy/MM/dd"_s); }

} // namespace

void LayoutOnLoanList(Report::ReportDocument &doc, DataSet &list, const QString &libraryName)
{
    using namespace Report;
    const QString title = u"貸 出 中 図 書 一 覧 表"_s;
    doc.page() = PageSetup::a4().withMargins(20, 10, 19, 10);
    doc.setName(u"貸出中図書一覧"_s);

    struct Column
    {
        QString heading;
        double left, width;
        QString field;
        bool centred;
        double points;
    };
    // The columns sit side by side: each left edge is the previous left plus its width (0+15=15,
    // 15+30=45, … 151+20=171), so a row spans 171 units.
    static const Column columns[] = {
        {u"番　号"_s, 0, 15, kUserNumber, true, 9},
        {u"氏　　名"_s, 15, 30, u"NAME"_s, false, 9},
        {u"図書番号"_s, 45, 15, u"BOOK_ID"_s, false, 8},
        {u"請求記号"_s, 60, 15, u"seikyu"_s, false, 8},
        {u"図　　　書"_s, 75, 56, u"syomei2"_s, false, 9},
        {u"貸　出　日"_s, 131, 20, u"kashidashibi"_s, true, 9},
        {u"返却予定日"_s, 151, 20, u"henkyakuyotei"_s, true, 9},
    };
    constexpr double kCell = 5;
    // Cell text never wraps and is centred vertically; the horizontal alignment is the caller's.
    const auto oneLine = [](const QFont &f, Qt::Alignment align) {
        Style s = Style().withFont(f).withAlign(align | Qt::AlignVCenter);
        s.wrap = false;
        return s;
    };

    doc.setTitle(17, [=](Band &b) {
        b.text(QRectF(0, 0, b.width(), 8), title, oneLine(font(u"メイリオ"_s, 14), Qt::AlignHCenter));
        b.text(QRectF(0, 11, b.width(), 5), libraryName, oneLine(font(u"メイリオ"_s, 10), Qt::AlignLeft));
    });
    doc.setPageHeader(kCell, [=](Band &b) {
        const Style s = oneLine(font(u"メイリオ"_s, 9), Qt::AlignHCenter).withFrame();
        for (const Column &c : columns)
            b.text(QRectF(c.left, 0, c.width, kCell), c.heading, s);
    });
    // The detail captures the list by reference and reads its current record, so it relies on
    // rowsOf(list) moving the list through its rows while laying out.
    doc.setDetail(13.4, [&list, oneLine](Band &b) {
        for (const Column &c : columns) {
            const Field f = list.fieldByName(c.field);
            // Date-time fields print as yyyy/MM/dd through shortDate; every other field prints in
            // its string form.
            const QString text = f.type() == FieldType::DateTime ? shortDate(f) : f.asString();
            const Style s = oneLine(font(u"ＭＳ Ｐ明朝"_s, c.points), c.centred ? Qt::AlignHCenter : Qt::AlignLeft)
                                .withFrame();
            b.text(QRectF(c.left, 0, c.width, kCell), text, s);
        }
    });
    doc.setSummary(10, [oneLine](Band &b) {
        b.line({0, 1}, {b.width(), 1});
        b.text(QRectF(0, 2, b.width(), 7), u"件数　　"_s + QString::number(b.count()),
               oneLine(font(u"メイリオ"_s, 12), Qt::AlignLeft));
    });
    doc.setPageFooter(6, [oneLine](Band &b) {
        b.pageText(QRectF(b.width() - 30, 0, 30, 6), u"[PAGE#]"_s, oneLine(font(u"メイリオ"_s, 9), Qt::AlignRight));
    });
    doc.layout(rowsOf(list));
}

Tmihen2::Tmihen2(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::Tmihen2>())
{
    ui->setupUi(this);
    DBGrid1 = ui->DBGrid1;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    RadioGroup1[0] = ui->RadioGroup1_0;
    RadioGroup1[1] = ui->RadioGroup1_1;
    RadioGroup1[2] = ui->RadioGroup1_2;
    RadioGroup1[3] = ui->RadioGroup1_3;
    RadioGroup1[4] = ui->RadioGroup1_4;
    RadioGroup1[5] = ui->RadioGroup1_5;
    setWindowState(Qt::WindowMaximized);

    Query1 = new DataSet(&DM->FDConnectionMain, {}, this);
    Query1->setObjectName(u"Query1"_s);
    Query1->setFieldDefs(listFields());
    // The calculated user number is refilled from NAME_ID for each record.
    Query1->setCalcFields([](Record &r) { r.setValue(kUserNumber, r.value(u"NAME_ID"_s)); });
    Query1->setUpdateTable(u"kashibo"_s, u"AutoID"_s);

    DBGrid1->setDataSet(Query1);
    DBGrid1->setColumns({u"NAME_ID"_s, u"NAME"_s, u"BOOK_ID"_s, u"seikyu"_s, u"syomei2"_s, u"kashidashibi"_s,
                         u"henkyakuyotei"_s});
    DBGrid1->setSortable(true);
    DBGrid1->setFooterCount(u"NAME_ID"_s);
    DBGrid1->setColumnWidth(4, 320);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    // Inserting at the grid's own index places the filter row directly above the grid.
    auto *filterRow = new GridFilterRow(DBGrid1, this);
    ui->mainLayout->insertWidget(ui->mainLayout->indexOf(DBGrid1), filterRow);

    auto *group = new QButtonGroup(this);
    // The button ids 0–5 are the same choice numbers that OrderLine and reopen take.
    for (int i = 0; i < 6; ++i)
        group->addButton(RadioGroup1[i], i);
    connect(group, &QButtonGroup::idClicked, this, &Tmihen2::RadioGroup1Click);
    connect(Button1, &QPushButton::clicked, this, &Tmihen2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tmihen2::Button2Click);
    connect(ui->CloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

Tmihen2::~Tmihen2() = default;

// Choices 0 and 1 break ties between records of the same user by lending date; any value outside
// 0–5, such as -1, falls back to kFirstOrder.
QString Tmihen2::OrderLine(int choice)
{
    switch (choice) {
    case 0: return u"Order By "_s + u"Name_ID"_s + u" ASC,kashidashibi"_s;
    case 1: return u"Order By "_s + u"Name_ID"_s + u" DESC,kashidashibi"_s;
    case 2: return u"Order By kashidashibi ASC"_s;
    case 3: return u"Order By kashidashibi DESC"_s;
    case 4: return u"Order By henkyakuyotei ASC"_s;
    case 5: return u"Order By henkyakuyotei DESC"_s;
    default: return kFirstOrder;
    }
}

void Tmihen2::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // std::exchange returns the old flag, so the list is read only on the first show after
    // opening, not when the window is shown again; done() clears the flag.
    if (!std::exchange(m_shown, true))
        FormShow();
}

void Tmihen2::done(int r)
{
    // The list is closed only if a show opened it; clearing m_shown lets the next showing read it
    // again.
    if (m_shown)
        FormClose();
    m_shown = false;
    QDialog::done(r);
}

void Tmihen2::reopen(int choice)
{
    // The order line's columns, for the rows read past a damaged page.
    static const QString orders[] = {u"Name_ID;kashidashibi"_s,   u"Name_ID:D;kashidashibi"_s, u"kashidashibi"_s,
                                     u"kashidashibi:D"_s,         u"henkyakuyotei"_s,          u"henkyakuyotei:D"_s};
    runGuarded(this, [&] {
        Query1->close();
        Query1->setSql(kSelect + OrderLine(choice));
        // The range check keeps -1 and other out-of-range choices from indexing past the array;
        // they use entry 0.
        Query1->setLeadingTable(u"kashibo"_s, u"AutoID"_s, choice >= 0 && choice < 6 ? orders[choice] : orders[0]);
        Query1->open();
    });
}

void Tmihen2::FormShow() { reopen(-1); }

void Tmihen2::FormClose() { Query1->close(); }

void Tmihen2::RadioGroup1Click(int choice) { reopen(choice); }

void Tmihen2::Button1Click()
{
    runGuarded(this, [this] {
        // Printing does nothing while the list is closed, for example after a failed reopen.
        if (!Query1->isActive())
            return;
        // The guard runs on any way out of the lambda: it puts the list back on its first record,
        // since the layout leaves it on the last, and closes DM->Head.
        const auto afterwards = qScopeGuard([this] {
            Query1->first();
            DM->Head->close();
        });
        Report::ReportDocument doc;
        // The heading record's meisyou is passed as the library name printed under the title.
        LayoutOnLoanList(doc, *Query1, DM->frxHead().meisyou);
        doc.preview(this);
    });
}

void Tmihen2::Button2Click() { GridToExcelByCell(DBGrid1); }
