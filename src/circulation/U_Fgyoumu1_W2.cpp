/*
 * Shows the reservation queue of one copy and its ISBN in a grid, with the current row's title
 * above it and a choice of whether the notice prints the title. SetParams stores the query, and
 * each showing and each activation re-read it through openQueue. A Db::Error is reported at most
 * once per showing. Scanned codes are held by a ScanKeeper while the list, its messages or a print
 * preview are up, and are collected for takeScans. The queue list and the two-copy notice are laid
 * out as reports and previewed. The global Fgyoumu1_W2 is cleared by the destructor when it still
 * points here.
 */
#include "circulation/U_Fgyoumu1_W2.h"

#include "circulation/U_Fgyoumu1.h"
#include "core/U_DM.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/HeldScans.h"
#include "platform/Report.h"
#include "platform/ReportPreview.h"
#include "ui_U_Fgyoumu1_W2.h"

#include <QButtonGroup>
#include <QHeaderView>

using namespace Qt::StringLiterals;

TFgyoumu1_W2 *Fgyoumu1_W2 = nullptr;

namespace {

// A dash-dotted line across the page where the notice is cut in two.
void cuttingLine(Report::Band &b, double y)
{
    // One pattern step is 4 + 0.5 + 2 × 1.2 = 6.9 wide. A dash spans x to x+4, a dot spans x+5.2
    // to x+5.7, and the next dash starts at x+6.9. qMin clips both to the band's width.
    constexpr double dash = 4, gap = 1.2, dot = 0.5;
    for (double x = 0; x < b.width(); x += dash + dot + 2 * gap) {
        b.line(QPointF(x, y), QPointF(qMin(x + dash, b.width()), y), 0.5);
        const double d = x + dash + gap;
        if (d < b.width())
            b.line(QPointF(d, y), QPointF(qMin(d + dot, b.width()), y), 0.5);
    }
}

} // namespace

TFgyoumu1_W2::TFgyoumu1_W2(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFgyoumu1_W2>())
{
    ui->setupUi(this);
    Button1 = ui->Button1;
    Label2 = ui->Label2;
    LibxGrid1 = ui->LibxGrid1;

    // The fields are declared in the order of the columns that SetParams selects.
    YoyakuFindQry = new DataSet(&DM->FDConnectionMain, {}, this);
    YoyakuFindQry->setObjectName(u"YoyakuFindQry"_s);
    YoyakuFindQry->addField(u"ISBN_ID"_s, FieldType::String, 15);
    YoyakuFindQry->addField(u"ISBN"_s, FieldType::String, 15);
    YoyakuFindQry->addField(u"Name_ID"_s, FieldType::String, 6);
    YoyakuFindQry->addField(u"Seito_No"_s, FieldType::String, 6);
    YoyakuFindQry->addField(u"Name"_s, FieldType::String, 40, u"氏名"_s);
    YoyakuFindQry->addField(u"yoyakuDTime"_s, FieldType::DateTime, 0, u"予約日時"_s);
    YoyakuFindQry->addField(u"syomei2"_s, FieldType::String, 60);
    YoyakuFindQry->addField(u"Memo"_s, FieldType::String, 40, u"メモ"_s);
    YoyakuFindQry->addField(u"Book_ID"_s, FieldType::Integer, 0);
    YoyakuFindQry->addField(u"Yoyaku_No"_s, FieldType::Integer, 0);
    // Filled from Name_ID by YoyakuFindQryCalcFields for each record.
    FieldDef number;
    number.name = u"利用者番号"_s;
    number.label = number.name;
    number.calculated = true;
    YoyakuFindQry->addField(number);
    YoyakuFindQry->setCalcFields(&TFgyoumu1_W2::YoyakuFindQryCalcFields);
    // Until a caller sets a copy, the query asks for Book_ID 0 with an empty ISBN, which the
    // ISBN_ID <> '' guard keeps from matching ISBN-less reservations.
    SetParams(0, {});

    LibxGrid1->setDataSet(YoyakuFindQry);
    // Only four of the fields are columns. Column 0, the reservation time, gets a fixed width of
    // 150 and the memo stretches.
    LibxGrid1->setColumns({u"yoyakuDTime"_s, u"利用者番号"_s, u"Name"_s, u"Memo"_s});
    LibxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    LibxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LibxGrid1->setColumnWidth(0, 150);
    LibxGrid1->horizontalHeader()->setStretchLastSection(true);

    QPalette p = ui->DBText1->palette();
    p.setColor(QPalette::Window, Qt::yellow);
    ui->DBText1->setPalette(p);
    // Each move of the current row refreshes the yellow title text.
    connect(YoyakuFindQry, &DataSet::afterScroll, this, &TFgyoumu1_W2::showTitle);

    // Ids 0 and 1 are what printTitle and setPrintTitle read and set; id 1 means no title.
    m_titleChoice = new QButtonGroup(this);
    m_titleChoice->addButton(ui->RadioGroup1_0, 0);
    m_titleChoice->addButton(ui->RadioGroup1_1, 1);

    // The counter goes on scanning while the list is up.
    m_keeper = new ScanKeeper(this, ScanKeeper::EnterAfterCode::OnlyKeeps);
    m_waiting = new QLabel(this);
    m_waiting->setObjectName(u"HeldScansNote"_s);
    m_waiting->setWordWrap(true);
    m_waiting->hide();
    ui->mainLayout->addWidget(m_waiting);
    // Each change of the held count rewrites and shows the note. showEvent hides it again when
    // nothing is waiting.
    connect(m_keeper, &ScanKeeper::waitingChanged, this, [this](int count) {
        m_waiting->setText(ScanKeeper::waitingText(count, this));
        m_waiting->show();
    });

    connect(Button1, &QPushButton::clicked, this, &TFgyoumu1_W2::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TFgyoumu1_W2::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TFgyoumu1_W2::Button3Click);
    connect(ui->CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    // Hidden until a caller shows it for a lending test.
    ShowLendButton(false);
}

TFgyoumu1_W2::~TFgyoumu1_W2()
{
    if (Fgyoumu1_W2 == this)
        Fgyoumu1_W2 = nullptr;
}

void TFgyoumu1_W2::SetParams(qint64 bookId, const QString &isbn)
{
    // The name comes from the joined Name row, not from yoyaku.Name, so a deleted user shows an
    // empty name. The statement is only stored here; it runs in FormActivate.
    YoyakuFindQry->setSql(u"Select ISBN_ID,ISBN,name.Name_ID ,name.Seito_No,name.Name, yoyaku.yoyakuDTime,"
                          " book.syomei2, yoyaku.Memo, Book.Book_ID, yoyaku.Yoyaku_No From yoyaku"
                          "  Left Join Name On yoyaku.Name_ID=Name.Name_ID"
                          "  Left Join Book On yoyaku.Book_ID=Book.Book_ID"
                          " where yoyaku.Book_ID=? or ( (ISBN_ID<>'' and ISBN_ID=?))"
                          " Order By YoyakuDTime"_s,
                          {bookId, isbn});
}

void TFgyoumu1_W2::ShowLendButton(bool on)
{
    Button1->setVisible(on);
    Label2->setVisible(on);
}

// Any state but id 1 checked, including no button checked, counts as printing the title.
bool TFgyoumu1_W2::printTitle() const { return m_titleChoice->checkedId() != 1; }

void TFgyoumu1_W2::setPrintTitle(bool on) { m_titleChoice->button(on ? 0 : 1)->setChecked(true); }

void TFgyoumu1_W2::YoyakuFindQryCalcFields(Record &r) { r.setValue(u"利用者番号"_s, r.value(u"Name_ID"_s)); }

void TFgyoumu1_W2::showTitle()
{
    // Reading syomei2 is skipped on a closed or empty list, which shows an empty title.
    const bool has = YoyakuFindQry->isActive() && !YoyakuFindQry->isEmpty();
    ui->DBText1->setText(has ? YoyakuFindQry->fieldByName(u"syomei2"_s).asString() : QString());
}

QStringList TFgyoumu1_W2::takeScans() { return m_keeper->take(); }

void TFgyoumu1_W2::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    m_waiting->setVisible(m_keeper->waiting() > 0);
    // A fresh showing may report a failed read again.
    m_notShownSaid = false;
    openQueue();
}

void TFgyoumu1_W2::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    // Every regained activation re-reads the queue, so a list kept from the pop-up by a lock gets
    // another try.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        openQueue();
}

// A queue another PC's lock keeps from the pop-up is tried again on the next activation; the
// librarian hears of it once per showing, in our words.
void TFgyoumu1_W2::openQueue()
{
    runGuarded(this, [this] {
        try {
            FormActivate();
        } catch (const Db::Error &e) {
            const QString notShown = u"予約者の一覧を表示出来ませんでした。"_s;
            // The flag is set after every failure, so only the first one of a showing brings up a
            // message. A busy error is told in the short wording; other errors add
            // CounterFailureText's detail. Codes scanned during the message join the held ones.
            if (!m_notShownSaid)
                m_keeper->append(Dialogs::instance().messageHoldingScans(
                    this, Dialogs::Kind::Information,
                    CounterBusy(e) ? notShown : notShown + u"\n"_s + CounterFailureText(e, notShown)));
            m_notShownSaid = true;
        }
    });
}

// Used by both print buttons; a Db::Error raised while reading or laying out the report is
// reported with the held scans kept.
void TFgyoumu1_W2::printing(const std::function<void()> &print)
{
    runGuarded(this, [&] {
        try {
            print();
        } catch (const Db::Error &e) {
            m_keeper->append(Dialogs::instance().messageHoldingScans(
                this, Dialogs::Kind::Information,
                CounterFailureText(e, u"現在、他の場所で貸出処理をしていますので、お待ちください。"_s)));
        }
    });
}

void TFgyoumu1_W2::done(int r)
{
    // Every way out, whether the lend button answering 1 or a close by reject, closes the queue
    // first.
    FormClose();
    QDialog::done(r);
}

void TFgyoumu1_W2::FormActivate()
{
    YoyakuFindQry->open();
    // Focus goes to the checked title choice after the list is read.
    m_titleChoice->checkedButton()->setFocus();
}

void TFgyoumu1_W2::FormClose() { YoyakuFindQry->close(); }

void TFgyoumu1_W2::Button1Click() { done(1); }

void TFgyoumu1_W2::LayoutQueue(Report::ReportDocument &doc)
{
    using namespace Report;
    // Every header and detail row is 6 high. The columns start at 0, 40, 55 and 95 with widths 40,
    // 15, 40 and 70, so a row is 165 wide. The unlabelled header cell is the user number's.
    constexpr double kRow = 6;
    doc.page() = PageSetup::a4().withMargins(20, 10, 20, 10);
    doc.setName(u"図書の予約者一覧"_s);
    DataSet &q = *YoyakuFindQry;
    doc.setTitle(18, [&q](Band &b) {
        b.text(QRectF(0, 0, b.width(), 10), u"図書の予約者一覧"_s,
               Style().withFont(Report::font(u"メイリオ"_s, 16, true)).withAlign(Qt::AlignCenter));
        // The title is taken from the current record when the title band is drawn; an empty list
        // prints none.
        b.text(QRectF(0, 11, b.width(), 6), q.isEmpty() ? QString() : q.fieldByName(u"syomei2"_s).asString(),
               Style().withFont(Report::font(u"メイリオ"_s, 10)).withAlign(Qt::AlignRight | Qt::AlignVCenter));
    });
    const Style head = Style().withFrame().withAlign(Qt::AlignCenter);
    doc.setPageHeader(kRow, [head](Band &b) {
        b.text(QRectF(0, 0, 40, kRow), u"予約日時"_s, head);
        b.text(QRectF(40, 0, 15, kRow), QString(), head);
        b.text(QRectF(55, 0, 40, kRow), u"氏　　名"_s, head);
        b.text(QRectF(95, 0, 70, kRow), u"メ　　モ"_s, head);
    });
    // Cells grow with their text, so a long memo makes its row taller.
    const Style cell = Style().withFrame().withAlign(Qt::AlignLeft | Qt::AlignVCenter).growing();
    doc.setDetail(kRow, [&q, cell](Band &b) {
        b.text(QRectF(0, 0, 40, kRow), q.fieldByName(u"yoyakuDTime"_s).asString(), cell);
        b.text(QRectF(40, 0, 15, kRow), q.fieldByName(u"利用者番号"_s).asString(), cell);
        b.text(QRectF(55, 0, 40, kRow), q.fieldByName(u"Name"_s).asString(), cell);
        b.text(QRectF(95, 0, 70, kRow), q.fieldByName(u"Memo"_s).asString(), cell);
    });
    doc.setPageFooter(8, [](Band &b) {
        b.pageText(QRectF(b.width() - 30, 2, 30, 5), u"[PAGE#]"_s, Style().withAlign(Qt::AlignRight));
    });
    doc.layout(rowsOf(q));
}

void TFgyoumu1_W2::LayoutNotice(Report::ReportDocument &doc, bool withTitle)
{
    using namespace Report;
    doc.page() = PageSetup::a4().withMargins(10, 10, 10, 10);
    doc.setName(u"予約図書の連絡"_s);
    DataSet &q = *YoyakuFindQry;
    // The values are read once, from the current record, before the band is drawn. A closed or
    // empty list gives a notice with blank fields.
    const bool has = q.isActive() && !q.isEmpty();
    auto value = [&q, has](const QString &f) { return has ? q.fieldByName(f).asString() : QString(); };
    const QString number = value(u"利用者番号"_s), pupil = value(u"Seito_No"_s), name = value(u"Name"_s),
                  when = value(u"yoyakuDTime"_s), title = value(u"syomei2"_s);
    // A4 is 297 high, and 297 − 10 − 10 margins leaves 277, so the one detail band fills the page.
    // The copies start at 0 and 142, with the cutting line at 140 between them.
    doc.setDetail(277, [=](Band &b) {
        const Style heading = Style().withFont(Report::font(u"メイリオ"_s, 18));
        const Style text = Style().withFont(Report::font(u"メイリオ"_s, 14));
        const Style label = Style().withFont(Report::font(u"メイリオ"_s, 11)).withAlign(Qt::AlignRight | Qt::AlignTop);
        const Style user = Style().withFont(Report::font(u"メイリオ"_s, 11));
        const Style small = Style().withFont(Report::font(u"メイリオ"_s, 10));
        // The two copies differ in the user number (the lower one carries the pupil number) and in
        // the title, which the upper copy prints only when asked.
        auto copy = [&](double top, const QString &userNumber, bool printTitle) {
            b.text(QRectF(11, top + 31, 170, 10), u"予約図書の連絡"_s, heading);
            b.text(QRectF(23, top + 47, 160, 8), u"予約図書の貸出が可能になりましたので連絡します。"_s, text);
            b.text(QRectF(23, top + 60, 27, 6), u"予約者"_s, label);
            b.text(QRectF(23, top + 79, 27, 6), u"予約日時"_s, label);
            b.text(QRectF(23, top + 94, 27, 6), u"書　　名"_s, label);
            b.text(QRectF(53, top + 60, 100, 6), userNumber, user);
            b.text(QRectF(53, top + 66, 100, 6), name, user);
            b.text(QRectF(53, top + 79, 100, 6), when, small);
            if (printTitle)
                b.text(QRectF(53, top + 94, 106, 16), title, small);
        };
        copy(0, number, withTitle);
        cuttingLine(b, 140);
        copy(142, pupil, true);
    });
    // Laid out once rather than per record, so the notice is one page for the current reservation.
    doc.layoutOnce();
}

// The preview comes up where the list is, in the counter's window; codes scanned into it join the
// list's own.
void TFgyoumu1_W2::preview(const Report::ReportDocument &doc)
{
    Report::ReportPreview shown(doc, this);
    // The preview gets its own keeper, and its codes are appended to the list's after the preview
    // closes, keeping scan order.
    ScanKeeper keeper(&shown, ScanKeeper::EnterAfterCode::OnlyKeeps);
    execInWindow(this, &shown);
    m_keeper->append(keeper.take());
}

void TFgyoumu1_W2::Button2Click()
{
    printing([this] {
        // The queue is re-read before the report so it prints the reservations as they stand now.
        YoyakuFindQry->open();
        Report::ReportDocument doc;
        LayoutQueue(doc);
        preview(doc);
        // The list's current row is put back at the first reservation after the report has been
        // previewed.
        YoyakuFindQry->first();
    });
}

void TFgyoumu1_W2::Button3Click()
{
    printing([this] {
        // Re-read before the notice is laid out from the current record.
        YoyakuFindQry->open();
        Report::ReportDocument doc;
        LayoutNotice(doc, printTitle());
        preview(doc);
    });
}
