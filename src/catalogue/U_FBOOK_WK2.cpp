/*
 * Prints title barcode labels for the registered copies in a range of book numbers on the 3×10
 * sheet. Button1Click checks both ends of the range. FillLabelTable copies the skipped positions
 * and the matching Book rows from the main connection into booklabel_2 on the HM connection, and
 * LayoutLabels reads them back in Book_ID order. Each label gets the library's name, two title
 * lines and the barcode. Sheet geometry and emphasis colours are taken from TFBOOK_WK1; FormShow
 * and FormClose keep the range and the margins in the settings row.
 */
#include "catalogue/U_FBOOK_WK2.h"

#include "catalogue/U_FBOOK_WK1.h"
#include "core/U_DM.h"
#include "platform/DataSet.h"
#include "platform/DataWidgets.h"
#include "platform/Dialogs.h"
#include "platform/Report.h"
#include "ui_U_FBOOK_WK2.h"

#include <QButtonGroup>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// Only the 3×10 sheet is used, with no row gap; LayoutLabels takes its width and pitch from
// TFBOOK_WK1::LabelSheet.
constexpr int kSheet = 0; // 3×10

// Where the parts of a label lie (mm from the label's top-left corner).
constexpr double kNameHeight = 4;
constexpr double kTitleLeft = 1;
constexpr double kTitleWidth = 56;
// The second title line is the first shifted down by this, so the two lines take 8 mm from
// titleTop.
constexpr double kTitleLine = 4; // two lines in 8 mm
constexpr double kBarLeft = 7;
constexpr double kBarHeight = 11;

} // namespace

TFBOOK_WK2::TFBOOK_WK2(QWidget *parent) : LabelForm(parent), ui(std::make_unique<Ui::TFBOOK_WK2>())
{
    ui->setupUi(this);
    REdit1 = ui->REdit1;
    REdit2 = ui->REdit2;
    REdit3 = ui->REdit3;
    REdit4 = ui->REdit4;
    REdit5 = ui->REdit5;
    RadioGroup1 = ui->RadioGroup1;
    RadioGroup3 = ui->RadioGroup3;
    Button1 = ui->Button1;

    m_emphasis = radioGroup(this, {ui->RadioGroup3_0, ui->RadioGroup3_1, ui->RadioGroup3_2, ui->RadioGroup3_3,
                                   ui->RadioGroup3_4});
    m_name = radioGroup(this, {ui->RadioGroup1_0, ui->RadioGroup1_1});
    watchExits({REdit1, REdit2, REdit3, REdit4, REdit5});
    EnterMovesFocus::install({REdit1, REdit2, REdit3, REdit4, REdit5});

    connect(Button1, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { Button1Click(); }); });
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::accept);
}

TFBOOK_WK2::~TFBOOK_WK2() = default;

int TFBOOK_WK2::emphasis() const { return checkedItem(m_emphasis); }
int TFBOOK_WK2::namePosition() const { return checkedItem(m_name); }
void TFBOOK_WK2::setEmphasis(int index) { checkItem(m_emphasis, index); }
void TFBOOK_WK2::setNamePosition(int index) { checkItem(m_name, index); }

// ---- rules --------------------------------------------------------------------------------

void TFBOOK_WK2::FillLabelTable(Db::Connection &hm, Db::Connection &main, int skip, qint64 from, qint64 to)
{
    // A failed fill leaves the rows of the last print as they were.
    Db::Transaction tr(hm);
    hm.exec(u"DELETE FROM booklabel_2"_s);
    QSqlQuery add = hm.prepare(u"INSERT INTO booklabel_2(Book_ID,syomei2,syomei1,biko) VALUES(?,?,?,?)"_s);
    // Skipped rows carry only their negative number; LayoutLabels draws nothing for them.
    for (qint64 n : SkippedNumbers(skip))
        Db::execPrepared(add, {n, QVariant(), QVariant(), QVariant()});
    // Only numbers present in Book are copied: a number with no copy leaves no label and no blank.
    // An end below the start copies nothing, leaving only the skipped positions.
    QSqlQuery copies = main.exec(u"SELECT Book_ID,syomei2,syomei1,biko FROM Book WHERE BOOK_ID>=? AND BOOK_ID<=?"_s,
                                 {from, to});
    while (Db::next(copies))
        Db::execPrepared(add, {copies.value(0), copies.value(1), copies.value(2), copies.value(3)});
    tr.commit();
}

void TFBOOK_WK2::LayoutLabels(Report::ReportDocument &doc, DataSet &rows, const QString &library, const Look &look)
{
    const TFBOOK_WK1::Sheet s = TFBOOK_WK1::LabelSheet(kSheet);
    doc.page() = s.page(look.top, look.left);

    Report::Style name;
    name.font = Report::font(u"メイリオ"_s, Report::pt96(11), true);
    name.align = Qt::AlignCenter;
    name.fill = look.band;
    name.color = look.text;
    name.wrap = false;
    name.padding = {};
    Report::Style title;
    title.font = Report::font(u"メイリオ"_s, Report::pt96(11));
    title.align = Qt::AlignLeft | Qt::AlignVCenter;
    title.wrap = false;
    title.padding = {};
    Report::Style digits;
    digits.font = Report::font(u"メイリオ"_s, 9);

    // Trace with the name below: the titles sit at 0 and 4 mm, the 11 mm bar runs from 8.5 to 19.5
    // mm, and the name from 20 to 24 mm. With the name above: the name is 0–4 mm, the titles start
    // at 4.3 mm, and the bar runs 12.8–23.8 mm. Both fit the 25.4 mm pitch.
    const double nameTop = look.nameBelow ? 20.0 : 0.0;
    const double titleTop = look.nameBelow ? 0.0 : 4.3;
    const double barTop = look.nameBelow ? 8.5 : 12.8;
    const QRectF nameRect(0, nameTop, 57, kNameHeight);
    const QRectF line1(kTitleLeft, titleTop, kTitleWidth, kTitleLine);
    const QRectF line2 = line1.translated(0, kTitleLine);
    const QRectF barRect(kBarLeft, barTop, s.width - kBarLeft, kBarHeight);
    const int id = rows.findField(u"Book_ID"_s);
    const int series = rows.findField(u"Syomei1"_s);
    const int main = rows.findField(u"Syomei2"_s);
    const int code = rows.findField(u"code"_s);
    // Styles, rectangles and field indexes are copied into the callback; rows is held by reference
    // and read for each label, so it must stay open while doc.layout runs.
    doc.setDetail(s.pitch, [=, &rows](Report::Band &b) {
        if (rows.field(id).asLargeInt() < 0)
            return; // a skipped position stays blank
        b.text(nameRect, library, name);
        // The series title goes first and the main title second; each is fitted to the 56 mm line
        // by FitWidth, since the style does not wrap.
        b.text(line1, FitWidth(rows.field(series).asString(), title.font, kTitleWidth), title);
        b.text(line2, FitWidth(rows.field(main).asString(), title.font, kTitleWidth), title);
        b.barcode(barRect, rows.field(code).asString(), Report::px96(1), digits);
    });
    doc.layout(Report::rowsOf(rows));
}

// ---- opening and closing ------------------------------------------------------------------

void TFBOOK_WK2::FormShow()
{
    // Created on first show; the 60-character titles match the fields Button1Click declares.
    DM->FDConnectionHM.exec(u"Create Table IF NOT EXISTS booklabel_2(\rBook_ID Integer primary key not null,  \r"
                            "Syomei1 Varchar(60),\rSyomei2 Varchar(60),\rbiko    Varchar(10)\r);"_s);
    DataSet &row = SettingsRow();
    REdit1->setText(row.fieldByName(u"P1"_s).asString());
    REdit2->setText(row.fieldByName(u"P2"_s).asString());
    REdit4->setText(row.fieldByName(u"P4"_s).asString());
    REdit5->setText(row.fieldByName(u"P5"_s).asString());
    // Only the margins get a default; an empty start or end stays empty and is stopped by
    // Button1Click.
    for (QLineEdit *e : {REdit4, REdit5})
        if (e->text().isEmpty())
            e->setText(u"0"_s);
}

void TFBOOK_WK2::FormClose()
{
    StoreSettings({
        {u"P1"_s, IntegerOrNull(REdit1->text())},
        {u"P2"_s, IntegerOrNull(REdit2->text())},
        {u"P4"_s, IntegerOrNull(REdit4->text())},
        {u"P5"_s, IntegerOrNull(REdit5->text())},
    });
}

// ---- print --------------------------------------------------------------------------------

void TFBOOK_WK2::Button1Click()
{
    bool fromOk = false;
    bool toOk = false;
    const qint64 from = REdit1->text().trimmed().toLongLong(&fromOk);
    const qint64 to = REdit2->text().trimmed().toLongLong(&toOk);
    // Both ends must parse as whole numbers, and focus goes to the first that does not (the start
    // when both fail). The order is not checked: an end below the start yields only skipped
    // positions.
    if (!fromOk || !toOk) {
        // A field never stored and never left is still empty.
        Dialogs::instance().warning(this, u"開始番号と終了番号を入力してください。"_s);
        (fromOk ? REdit2 : REdit1)->setFocus();
        return;
    }
    // TFBOOK_WK1's colour table is shared; this form has five emphasis items, so its green item is
    // never chosen.
    const auto [band, text] = TFBOOK_WK1::EmphasisColours(emphasis());
    RengeFrom = REdit1->text();
    RengeTo = REdit2->text();
    // The skip count from REdit3 is neither restored nor stored in the settings row.
    FillLabelTable(DM->FDConnectionHM, DM->FDConnectionMain, int(IntegerOf(REdit3->text())), from, to);

    Look look;
    look.top = double(IntegerOf(REdit4->text()));
    look.left = double(IntegerOf(REdit5->text()));
    look.band = band;
    look.text = text;
    look.nameBelow = namePosition() == 1;

    // Read as a query: a skipped position's negative number is its row id.
    DataSet rows(&DM->FDConnectionHM, {});
    // biko is left out because the layout does not draw it; ORDER BY Book_ID puts the negative
    // skipped rows first.
    rows.setSql(u"SELECT Book_ID, Syomei1, Syomei2 FROM booklabel_2 ORDER BY Book_ID"_s);
    rows.addField(u"Book_ID"_s, FieldType::Integer);
    rows.addField(u"Syomei1"_s, FieldType::String, 60);
    rows.addField(u"Syomei2"_s, FieldType::String, 60);
    AddCodeField(rows, u"Book_ID"_s);
    rows.open();
    Report::ReportDocument doc;
    doc.setName(u"書名付バーコード"_s);
    // The library name drawn on every label comes from the heading's meisyou.
    LayoutLabels(doc, rows, DM->frxHead().meisyou, look);
    rows.close();
    if (Report::confirmLabelsOnPaper(this, doc))
        doc.preview(this);
}
