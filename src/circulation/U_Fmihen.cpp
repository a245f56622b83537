/*
 * Prints overdue-book reports: open loans (kashiFlg '1') due before the date in DateEdit1, joined
 * with their user and book, laid out as a list or as per-user reminder letters and shown in a
 * preview. Each button goes through printList or printLetters to preview. preview binds the date
 * as the query's one parameter, lets a layout callback fill a ReportDocument with the library name
 * from DM->frxHead(), then closes the query and DM->Head even if something throws. The layout
 * functions read the current row of the query they are given inside their band callbacks, so that
 * query has to be open while doc.layout runs. The letters' preamble is loaded from MemoFile into
 * RichEdit1 on the first showing and saved back when the dialog closes.
 */
#include "circulation/U_Fmihen.h"

#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Report.h"
#include "platform/RichTextFile.h"
#include "ui_U_Fmihen.h"

#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

// Each select list ends in "From" so that select + kOverdue + an order clause forms the whole
// statement, with kOverdue supplying the tables and the cutoff condition.
const QString kSelectList = u"Select Name.Name_ID,Name.Name,Book.syomei2,Book.Seikyu, kashibo.* From"_s;
// Adds the postcode, telephone and address columns for the contact list.
const QString kSelectContact =
    u"Select Name.Name_ID,Name.Name,Name.PostNo, Name.tel, Name.Adress, Book.syomei2,Book.Seikyu, kashibo.* From"_s;
const QString kSelectLetters = u"Select Name.Name_ID,Name.Name,Name.PostNo,Name.Adress,\n"
                               "  Book.syomei2,Seikyu, \n"
                               "  kashibo.* From"_s;
// The open loans due before the cutoff :PM1, with their user and copy when these still exist.
const QString kOverdue = u"\n kashibo Left Join Name On kashibo.Name_ID=Name.Name_ID\n"
                         "         Left join Book On kashibo.Book_ID=Book.Book_ID\n"
                         "  where kashiFlg='1' and henkyakuyotei < :PM1\n"_s;
// The letters always use this order, because both of their groups are keyed on Name_ID and need
// each user's rows to come together.
const QString kByUser = u"Order By Name_ID"_s;
const QString kByDueDate = u"Order By henkyakuyotei"_s;

// Also used as the document name of the list.
const QString kListTitle = u"未返却図書一覧表"_s;
const QString kLetterTitle = u"未　返　却　図　書"_s;

// Formats a stored date as yyyy/MM/dd. If Db::parseDateTime gives an invalid value, the stored
// text is printed unchanged instead of a blank.
QString shortDate(const QVariant &stored)
{
    const QDateTime dt = Db::parseDateTime(stored);
    return dt.isValid() ? dt.date().toString(u"yyyy/MM/dd"_s) : stored.toString();
}

QFont gothic(double points) { return Report::font(u"メイリオ"_s, points); }
QFont mincho(double points) { return Report::font(u"ＭＳ Ｐ明朝"_s, points); }

// A text on one line, however long.
Report::Style line(const QFont &f, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    // Turning wrapping off keeps the text on one line, as the comment above promises.
    Report::Style s = Report::Style().withFont(f).withAlign(align);
    s.wrap = false;
    return s;
}

// One printed column of the list. width is in the report's page units, field names the row value
// it shows, and date routes that value through shortDate.
struct ListColumn
{
    QString heading;
    double width;
    QString field;
    bool centred = false;
    bool date = false;
};

} // namespace

// Both column sets add up to the same width: 15+30+18+15+40+17+17+28 = 180 with contact, and
// 15+32+18+15+60+20+20 = 180 without it. The contact list gives the title less space to make room
// for the telephone column.
void LayoutOverdueList(Report::ReportDocument &doc, DataSet &rows, bool contact, const QString &libraryName)
{
    using namespace Report;
    doc.page() = PageSetup::a4().withMargins(15, 10, 15, 10);
    doc.setName(kListTitle);
    // The contact list uses taller cells (7 instead of 5) and, below, a smaller data font (8
    // instead of 9).
    const double cell = contact ? 7 : 5;
    const QVector<ListColumn> columns =
        contact ? QVector<ListColumn>{{u"番　号"_s, 15, u"Name_ID"_s, true},
                                      {u"氏　　　名"_s, 30, u"Name"_s},
                                      {u"請求記号"_s, 18, u"seikyu"_s},
                                      {u"図書番号"_s, 15, u"BOOK_ID"_s, true},
                                      {u"図　　　書"_s, 40, u"syomei2"_s},
                                      {u"貸　出　日"_s, 17, u"kashidashibi"_s, true, true},
                                      {u"返却予定日"_s, 17, u"henkyakuyotei"_s, true, true},
                                      {u"連絡先"_s, 28, u"Tel"_s}}
                : QVector<ListColumn>{{u"番　号"_s, 15, u"Name_ID"_s, true},
                                      {u"氏　　　名"_s, 32, u"Name"_s},
                                      {u"請求記号"_s, 18, u"seikyu"_s},
                                      {u"図書番号"_s, 15, u"BOOK_ID"_s, true},
                                      {u"図　　　書"_s, 60, u"syomei2"_s},
                                      {u"貸　出　日"_s, 20, u"kashidashibi"_s, true, true},
                                      {u"返却予定日"_s, 20, u"henkyakuyotei"_s, true, true}};

    // A 15-high page header with the title on its first 8 units and the library name starting at
    // 9.
    doc.setPageHeader(15, [libraryName](Band &b) {
        b.text(QRectF(0, 0, b.width(), 8), kListTitle, line(gothic(14), Qt::AlignCenter));
        b.text(QRectF(0, 9, b.width(), 5), libraryName, line(gothic(10)));
    });
    const Style heading = line(gothic(9), Qt::AlignCenter).withFrame();
    // Each heading cell starts where the previous one ended, so the headings line up with the
    // detail cells drawn by the same loop below.
    doc.setColumnHeader(cell, [columns, cell, heading](Band &b) {
        double x = 0;
        for (const ListColumn &c : columns) {
            b.text(QRectF(x, 0, c.width, cell), c.heading, heading);
            x += c.width;
        }
    });
    // growing(false) keeps long values such as titles inside their framed cell.
    const Style data = Style().withFont(mincho(contact ? 8 : 9)).withFrame().growing(false);
    doc.setDetail(13.4, [&rows, columns, cell, data](Band &b) {
        double x = 0;
        for (const ListColumn &c : columns) {
            // The value comes from whatever row the query is on while the band is laid out, so the
            // band shows one record per detail.
            const QVariant v = rows.value(c.field);
            Style s = data;
            s.align = (c.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
            b.text(QRectF(x, 0, c.width, cell), c.date ? shortDate(v) : v.toString(), s);
            x += c.width;
        }
    });
    doc.setPageFooter(6, [](Band &b) {
        b.pageText(QRectF(0, 0, b.width(), 5), u"[PAGE#]"_s, line(gothic(9), Qt::AlignRight | Qt::AlignVCenter));
    });
    // Walks every row of the query; the header notes this leaves it on its last row.
    doc.layout(rowsOf(rows));
}

// Letters have one heading group per user, then a group with the column headings, then one detail
// row per overdue book.
void LayoutOverdueLetters(Report::ReportDocument &doc, DataSet &rows, bool a4, const QString &preamble,
                          const QString &libraryName, const QDate &printed)
{
    using namespace Report;
    // Where the letter's heading items stand; the A4 letter leaves the top for a window envelope.
    struct Heading
    {
        double height;
        QRectF title, date, library, address, name, number, preamble;
        double nameSize;
        double titleWidth; // of the title column of the book rows
    };
    // A4 uses margins of 25 and 15, and A5 uses 10 on every side.
    doc.page() = a4 ? PageSetup::a4().withMargins(25, 15, 25, 15) : PageSetup::a5().withMargins(10, 10, 10, 10);
    doc.setName(a4 ? u"個人別請求書(A4)"_s : u"個人別請求書(A5)"_s);
    // Centred items are placed from the body width. For a body width of 160, the 72.1-wide title
    // would start at (160 - 72.1) / 2 = 43.95.
    const double w = doc.page().bodyWidth();
    // On A4 the address and name sit at the top, and the title is placed lower, at 83, in a
    // 114.6-high heading. On A5 the title is at the top and the heading is 67.6 high.
    const Heading h = a4 ? Heading{114.6,
                                   {(w - 72.1) / 2, 83.0, 72.1, 7.9},
                                   {w - 25, 2.5, 25, 5},
                                   {w - 25, 22.2, 25, 5},
                                   {5.0, 0, 90, 16},
                                   {4.9, 18.9, 40, 5},
                                   {50.9, 18.9, 15, 5},
                                   {(w - 140.7) / 2, 94.9, 140.7, 15.2},
                                   14,
                                   94}
                         : Heading{67.6,
                                   {(w - 72.1) / 2, 5.0, 72.1, 7.9},
                                   {0, 20.5, 25, 5},
                                   {w - 25, 22.2, 25, 5},
                                   {10.0, 28.0, 90, 16},
                                   {9.9, 46.9, 40, 5},
                                   {60.9, 46.9, 15, 5},
                                   {9.7, 54.9, 109.7, 8.2},
                                   12,
                                   60};
    // The print date is formatted once and is the same on every letter.
    const QString date = printed.toString(u"yyyy/MM/dd"_s);
    // The group key is the current row's user number, so each change of user starts that user's
    // heading.
    auto user = [&rows] { return rows.value(u"Name_ID"_s); };

    doc.addGroup(
        user, h.height,
        [&rows, h, a4, date, libraryName, preamble](Band &b) {
            // The heading band reads the user fields from the current row, which is the first row
            // of that user's group.
            b.text(h.title, kLetterTitle, line(gothic(14), Qt::AlignCenter));
            b.text(h.date, date, line(mincho(12), (a4 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
            b.text(h.library, libraryName, line(mincho(10), Qt::AlignRight | Qt::AlignVCenter));
            // The postcode and address are separated by one blank line in a 90 × 16 box.
            b.text(h.address,
                   rows.value(u"PostNo"_s).toString() + u"\n\n"_s + rows.value(u"Adress"_s).toString(),
                   Style().withFont(mincho(12)));
            // The name gets the honorific 様 in a larger font: 14 on A4 and 12 on A5.
            b.text(h.name, rows.value(u"Name"_s).toString() + u"  様"_s, line(mincho(h.nameSize)));
            b.text(h.number, rows.value(u"Name_ID"_s).toString(), line(mincho(9), Qt::AlignCenter));
            b.text(h.preamble, preamble, Style().withFont(mincho(12)).growing(false));
        },
        0, {}, true);

    // The column headings right under the letter's heading, however far its preamble grew.
    const double x2 = 20.8, x3 = x2 + h.titleWidth, x4 = x3 + 20, right = x4 + 20;
    // A second group on the same key draws the book headings between two rules. x2 is 20.8, and
    // with titleWidth 94 on A4 x3, x4 and right come to 114.8, 134.8 and 154.8; with 60 on A5 they
    // come to 80.8, 100.8 and 120.8.
    doc.addGroup(user, 13.1, [=](Band &b) {
        const Style s = line(gothic(9), Qt::AlignCenter);
        b.line({0, 0}, {right, 0});
        b.text(QRectF(0, 0, 20, 13.1), u"図書番号"_s, s);
        b.text(QRectF(x2, 0, h.titleWidth, 13.1), u"図書番号・請求記号\n図書名"_s, s);
        b.text(QRectF(x3, 0, 20, 13.1), u"貸出日"_s, s);
        b.text(QRectF(x4, 0, 20, 13.1), u"返却予定日"_s, s);
        b.line({0, 13.1}, {right, 13.1});
    });
    doc.setDetail(17.6, [&rows, x2, x3, x4, right, h](Band &b) {
        const QString book = rows.value(u"BOOK_ID"_s).toString();
        // Every cell starts on the first line, beside the book and call number over the title.
        const Style s = line(mincho(9), Qt::AlignLeft | Qt::AlignTop);
        // The first column holds the book number. The title column repeats it, followed by the
        // call number, with the title on the second line.
        b.text(QRectF(0, 0, 20, 9), book, s);
        b.text(QRectF(x2, 0, h.titleWidth, 9),
               book + u"      "_s + rows.value(u"seikyu"_s).toString() + u'\n' + rows.value(u"syomei2"_s).toString(), s);
        b.text(QRectF(x3, 0, 20, 9), shortDate(rows.value(u"kashidashibi"_s)), s);
        b.text(QRectF(x4, 0, 20, 9), shortDate(rows.value(u"henkyakuyotei"_s)), s);
        // A rule under the 9-high cells separates the books within the 17.6-high detail band.
        b.line({0, 9}, {right, 9});
    });
    doc.layout(rowsOf(rows));
}

// There is one dataset per report on the main connection: Query1 for the list, Query3 for the
// contact list and Query2 for the letters. CloseButton accepts, which reaches done and so saves
// the preamble.
TFmihen::TFmihen(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFmihen>())
{
    ui->setupUi(this);
    DateEdit1 = ui->DateEdit1;
    RichEdit1 = ui->RichEdit1;
    RadioGroup1_0 = ui->RadioGroup1_0;
    RadioGroup1_1 = ui->RadioGroup1_1;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button3 = ui->Button3;
    Button4 = ui->Button4;
    Query1 = new DataSet(&DM->FDConnectionMain, QString(), this);
    Query2 = new DataSet(&DM->FDConnectionMain, QString(), this);
    Query3 = new DataSet(&DM->FDConnectionMain, QString(), this);
    Query1->setObjectName(u"Query1"_s);
    Query2->setObjectName(u"Query2"_s);
    Query3->setObjectName(u"Query3"_s);

    connect(ui->CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button1, &QPushButton::clicked, this, &TFmihen::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFmihen::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TFmihen::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TFmihen::Button4Click);
}

TFmihen::~TFmihen() = default;

QString TFmihen::MemoFile() { return DataFolder + u"Memo1.txt"_s; }

void TFmihen::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // FormShow runs only on the first showing after each close, because done resets m_shown.
    if (!std::exchange(m_shown, true))
        FormShow();
}

void TFmihen::done(int r)
{
    // The preamble is saved only if the dialog was shown, so a dialog closed without being shown
    // never writes its empty editor over the file.
    if (m_shown)
        FormClose();
    m_shown = false;
    QDialog::done(r);
}

void TFmihen::FormShow()
{
    // The cutoff starts at today. Because the condition is henkyakuyotei < :PM1, loans due today
    // are not yet listed.
    DateEdit1->setDate(Clock::today());
    // The editor is cleared first, so a load that fails inside runGuarded leaves it empty instead
    // of showing earlier text.
    runGuarded(this, [this] { RichEdit1->clear(); RichTextFile::load(MemoFile(), RichEdit1); });
}

void TFmihen::FormClose()
{
    runGuarded(this, [this] { RichTextFile::save(MemoFile(), RichEdit1); });
}

void TFmihen::preview(DataSet *query, const QString &sql, const LayoutFn &layout)
{
    runGuarded(this, [&] {
        // The guard closes the query and the settings row on every exit, including when the layout
        // or the preview throws before runGuarded reports the error.
        const auto closeUp = qScopeGuard([query] {
            query->close();
            DM->Head->close();
        });
        query->close();
        // The single bound value is the cutoff date and fills :PM1 in kOverdue.
        query->setSql(sql, {DateEdit1->date()});
        query->open();
        Report::ReportDocument doc;
        // The meisyou of the settings row is passed to the layout as the library name printed on
        // the report.
        layout(doc, DM->frxHead().meisyou);
        doc.preview(this);
    });
}

void TFmihen::printList(DataSet *query, const QString &select, bool contact)
{
    // The second radio button orders by due date; otherwise the list is ordered by user number.
    const QString order = RadioGroup1_1->isChecked() ? kByDueDate : kByUser;
    // The callback captures by reference, which is sound because preview calls it before
    // returning.
    preview(query, select + kOverdue + order, [&](Report::ReportDocument &doc, const QString &library) {
        LayoutOverdueList(doc, *query, contact, library);
    });
}

void TFmihen::printLetters(bool a4)
{
    preview(Query2, kSelectLetters + kOverdue + kByUser, [&](Report::ReportDocument &doc, const QString &library) {
        // The preamble is the editor's current plain text, so unsaved edits print as well.
        LayoutOverdueLetters(doc, *Query2, a4, RichEdit1->toPlainText(), library, Clock::today());
    });
}

// Button3 is the plain list on Query1, and Button1 is the contact list on Query3.
void TFmihen::Button3Click() { printList(Query1, kSelectList, false); }

void TFmihen::Button1Click() { printList(Query3, kSelectContact, true); }

// Button2 prints the letters on A5 and Button4 prints them on A4.
void TFmihen::Button2Click() { printLetters(false); }

void TFmihen::Button4Click() { printLetters(true); }
