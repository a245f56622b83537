/*
 * Prints user barcode labels and library cards, either on sheets or as single cards. FormShow
 * reads the shared settings row (ID 1 of RegTB), the memo file and this PC's registry row
 * kRegistRow, whose non-empty values win. done writes all three back through FormClose, but only
 * when that load finished. print fills the work table nameLabel on the HM connection with blank
 * rows for skipped positions and then the chosen users, by number range or by typed list.
 * LayoutUserLabels then draws one position per row with the chosen layout's sheet geometry, and
 * the work rows are committed only after a preview.
 */
#include "circulation/U_FNAME_WK3.h"

#include "core/U_DM.h"
#include "platform/DataSet.h"
#include "platform/DataWidgets.h"
#include "platform/Dialogs.h"
#include "platform/Report.h"
#include "platform/RichTextFile.h"
#include "ui_U_FNAME_WK3.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QTextCursor>

using namespace Qt::StringLiterals;
using namespace Report;

namespace {

constexpr int kRegistRow = 11;
constexpr int kMaxPages = 100;
constexpr double kNarrowBar = 0.26;

// nameLabel holds one row per printed position; FormShow creates it when missing, and print
// empties and refills it inside its transaction.
const QString kCreateNameLabel = u"Create Table IF NOT EXISTS nameLabel(\r NAME_ID VarChar(6) Primary key not null, \r"
                                 " Seito_No VarChar(6), \r Name VarChar(20)  );"_s;
const QString kNoLogo = u"ロゴファイルがないので実行できません。"_s;
const QString kTooManyPages = u"印刷するページ数が多すぎます。"_s;
// The name line of a card, underlined up to the card's right edge.
const QString kNameLine = u"氏　　名"_s + QString(17, u'　');

// One sheet layout: its page, the pitch of its positions and the margins the offsets move.
struct Sheet
{
    // perPage is columns times rows: 3 × 10 = 30 and 4 × 11 = 44 for the label sheets, 2 × 5 = 10
    // for the card sheets, 1 for single cards.
    int perPage;
    QVector<double> columns;
    double columnWidth;
    int rows;
    // pitch is the height of one position; columns holds each column's left edge, one columnWidth
    // apart.
    double pitch;
    QSizeF size;
    QMarginsF margins; // left, top, right, bottom
    bool adjustable;   // the offsets apply
};

const Sheet &sheetOf(int layout)
{
    // Entries follow the ids of the layout radio buttons, 0 to 5. On the 210 × 297 page the first
    // layout spans 19 + 3 × 57.3 + 19 ≈ 210 across and 21.5 + 10 × 25.4 = 275.5 down.
    static const Sheet sheets[] = {
        {30, {0, 57.3, 114.7}, 57.3, 10, 25.4, {210, 297}, {19, 21.5, 19, 5}, true},
        {44, {0, 48.3, 96.6, 144.9}, 48.3, 11, 25.4, {210, 297}, {8.4, 8.8, 8.4, 5}, true},
        {10, {0, 91}, 91, 5, 55, {210, 297}, {14, 11, 14, 5}, true},
        {10, {0, 91}, 91, 5, 55, {210, 297}, {14, 11, 14, 5}, true},
        {1, {0}, 91, 1, 55, {91, 55}, {0, 0, 0, 0}, false},
        {1, {0}, 81, 1, 45, {91, 55}, {5, 5, 5, 5}, false},
    };
    // Ids outside 0 to 5, such as -1 from checkedId when no button is checked, fall back to the
    // nearest end.
    return sheets[std::clamp(layout, 0, 5)];
}

int intOf(const QString &text) { return text.trimmed().toInt(); } // 0 when not a number

// A point size typed into a field; 9 when it is not a usable number.
double sizeOf(const QString &text)
{
    // Zero, negative or non-numeric text such as "-3" or "abc" gives 9.
    const int n = intOf(text);
    return n > 0 ? n : 9;
}

// One line of text, however long.
Style line(double points, Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop, bool bold = false)
{
    Style s = Style().withFont(font(u"メイリオ"_s, points, bold)).withAlign(align);
    s.wrap = false;
    return s;
}

Style barcodeText(Qt::Alignment align) { return Style().withFont(font(u"メイリオ"_s, 9)).withAlign(align); }

Style underlined(double points)
{
    Style s = line(points);
    s.font.setUnderline(true);
    return s;
}

// Enter in the number list goes to the next row.
class NextRowOnEnter : public QStyledItemDelegate
{
public:
    explicit NextRowOnEnter(QTableWidget *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    bool eventFilter(QObject *editor, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                auto *w = static_cast<QWidget *>(editor);
                // The edit is committed and closed before the move, so the typed number is in the
                // item when listedNumbers reads it and the editor does not follow to the next row.
                emit commitData(w);
                emit closeEditor(w);
                nextRow(m_grid);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(editor, event);
    }

    static void nextRow(QTableWidget *grid)
    {
        // On the last row the current cell stays where it is; the grid never grows here.
        const int row = grid->currentRow() + 1;
        if (row < grid->rowCount())
            grid->setCurrentCell(row, 0);
    }

private:
    QTableWidget *m_grid;
};

} // namespace

TFName_wk3::TFName_wk3(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFName_wk3>())
{
    ui->setupUi(this);
    RadioGroup2 = ui->RadioGroup2;
    RadioGroup3 = ui->RadioGroup3;
    REdit1 = ui->REdit1;
    REdit2 = ui->REdit2;
    REdit3 = ui->REdit3;
    REdit4 = ui->REdit4;
    REdit5 = ui->REdit5;
    REdit6 = ui->REdit6;
    StringGrid1 = ui->StringGrid1;
    Edit1 = ui->Edit1;
    RichEdit1 = ui->RichEdit1;
    Edit2 = ui->Edit2;
    Image1 = ui->Image1;
    LogoButton = ui->LogoButton;
    Button1 = ui->Button1;

    // WTB reads nameLabel in NAME_ID order, which as text puts the "-1", "-2"… rows of skipped
    // positions ahead of every six-digit number.
    WTB = new DataSet(&DM->FDConnectionHM, u"nameLabel"_s, this);
    WTB->setObjectName(u"WTB"_s);
    WTB->setIndexFieldNames(u"NAME_ID"_s);

    m_layouts = new QButtonGroup(this);
    const QList<QRadioButton *> layoutButtons{ui->RadioGroup2_0, ui->RadioGroup2_1, ui->RadioGroup2_2,
                                              ui->RadioGroup2_3, ui->RadioGroup2_4, ui->RadioGroup2_5};
    for (int i = 0; i < layoutButtons.size(); ++i)
        m_layouts->addButton(layoutButtons[i], i);
    // idToggled fires both for the button turned off and the one turned on; only the second
    // updates the panels.
    connect(m_layouts, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            RadioGroup2Click();
    });
    connect(ui->RadioGroup3_0, &QRadioButton::toggled, this, [this] { RadioGroup3Click(); });

    StringGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                 | QAbstractItemView::AnyKeyPressed);
    // The delegate handles Enter while a cell is being edited, and this dialog's eventFilter
    // handles it while none is.
    StringGrid1->setItemDelegate(new NextRowOnEnter(StringGrid1));
    StringGrid1->installEventFilter(this);

    FontChangeAction = new QAction(u"フォント変更"_s, this);
    FontChangeAction->setObjectName(u"FontChangeAction"_s);
    connect(FontChangeAction, &QAction::triggered, this, [this] { runGuarded(this, [this] { FontChangeClick(); }); });
    connect(RichEdit1, &QWidget::customContextMenuRequested, this, &TFName_wk3::showRichEditMenu);

    connect(LogoButton, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { LogoButtonClick(); }); });
    connect(Button1, &QPushButton::clicked, this, &TFName_wk3::Button1Click);
    connect(ui->CloseButton, &QPushButton::clicked, this, &QDialog::accept);

    EnterMovesFocus::install({REdit1, REdit2, REdit3, REdit4, REdit5, REdit6, Edit1, Edit2});
    REdit2->installEventFilter(this);
    REdit3->installEventFilter(this);
    // Called once directly so the panels match the buttons as set up, before any toggle.
    RadioGroup2Click();
    RadioGroup3Click();
}

TFName_wk3::~TFName_wk3() = default;

QString TFName_wk3::MemoFile() { return DataFolder + u"Memo2.txt"_s; }

int TFName_wk3::LabelsPerPage(int layout) { return sheetOf(layout).perPage; }

int TFName_wk3::RadioGroup2Index() const { return m_layouts->checkedId(); }

void TFName_wk3::setRadioGroup2Index(int index)
{
    if (QAbstractButton *b = m_layouts->button(index))
        b->setChecked(true);
}

bool TFName_wk3::listMode() const { return ui->RadioGroup3_1->isChecked(); }
void TFName_wk3::setListMode(bool on) { (on ? ui->RadioGroup3_1 : ui->RadioGroup3_0)->setChecked(true); }
bool TFName_wk3::logoWanted() const { return ui->RadioGroup1_0->isChecked(); }
void TFName_wk3::setLogoWanted(bool on) { (on ? ui->RadioGroup1_0 : ui->RadioGroup1_1)->setChecked(true); }

// ---- show and close ------------------------------------------------------------------------

void TFName_wk3::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The first show after each done runs FormShow again, since done sets m_shown back to false.
    if (!std::exchange(m_shown, true))
        runGuarded(this, [this] { FormShow(); });
}

void TFName_wk3::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && m_shown)
        FormActivate();
}

void TFName_wk3::FormActivate()
{
    if (ui->RangePanel->isVisible())
        REdit1->setFocus();
}

void TFName_wk3::FormShow()
{
    resize(735, 650);
    // The work table is created if missing, so printing also works on a fresh HM database.
    DM->FDConnectionHM.exec(kCreateNameLabel);

    // The shared copies first: this PC's own values, where it has them, take their place.
    DataSet *reg = DM->RegTB;
    {
        // The guard closes RegTB however this block is left, a throw included.
        const auto closeReg = qScopeGuard([reg] { reg->close(); });
        reg->open();
        if (reg->locate(u"ID"_s, 1)) {
            Edit1->setText(reg->fieldByName(u"B1"_s).asString());
            m_logoPath = reg->fieldByName(u"B2"_s).asString();
        }
    }
    // The memo file fills the back text; a non-empty strtxt in the registry row replaces it
    // further down.
    RichTextFile::load(MemoFile(), RichEdit1);

    // The row stays in edit while the form is open and is written when it closes.
    DM->OpenRegist(kRegistRow);
    DataSet *row = DM->RegistTB;
    row->edit();
    auto text = [row](const char16_t *field) { return row->fieldByName(QString::fromUtf16(field)).asString(); };
    REdit1->setText(text(u"P1"));
    REdit2->setText(text(u"P2"));
    REdit4->setText(text(u"P4"));
    REdit5->setText(text(u"P5"));
    REdit6->setText(text(u"P6"));
    // P7 holds the layout id written by FormClose; an empty P7 leaves the buttons as they are.
    if (!text(u"P7").isEmpty())
        setRadioGroup2Index(row->value(u"P7"_s).toInt());
    // Empty offsets become 0 and an empty library size becomes 9, the same default that sizeOf
    // uses.
    for (QLineEdit *offset : {REdit4, REdit5})
        if (offset->text().isEmpty())
            offset->setText(u"0"_s);
    if (REdit6->text().isEmpty())
        REdit6->setText(u"9"_s);
    if (!text(u"S1").isEmpty())
        Edit1->setText(text(u"S1"));
    if (!text(u"image").isEmpty())
        m_logoPath = text(u"image");
    if (!text(u"strtxt").isEmpty())
        RichEdit1->setPlainText(text(u"strtxt"));
    showLogo();
    StringGrid1->setHorizontalHeaderLabels({u"利用者番号"_s});
    // Set last: if anything above throws, m_loaded stays false and done leaves the stored settings
    // alone.
    m_loaded = true;
}

void TFName_wk3::done(int r)
{
    // Settings that could not be read are not written back over the stored ones.
    if (std::exchange(m_shown, false)) {
        // Both flags are reset here, so a second done writes nothing and the next show loads
        // afresh.
        if (std::exchange(m_loaded, false))
            FormClose();
        else
            runGuarded(this, [] { DM->RegistTB->close(); });
    }
    QDialog::done(r);
}

// Each copy is written on its own, so that one that cannot be written does not cost the others.
void TFName_wk3::FormClose()
{
    runGuarded(this, [this] {
        DataSet *reg = DM->RegTB;
        const auto closeReg = qScopeGuard([reg] { reg->close(); });
        if (!reg->isActive())
            reg->open();
        // Without an ID 1 row in RegTB, one is appended with ID 1.
        if (reg->locate(u"ID"_s, 1)) {
            reg->edit();
        } else {
            reg->append();
            reg->setValue(u"ID"_s, 1);
        }
        reg->setValue(u"B1"_s, Edit1->text());
        reg->setValue(u"B2"_s, m_logoPath);
        reg->post();
    });
    runGuarded(this, [this] { RichTextFile::save(MemoFile(), RichEdit1); });
    runGuarded(this, [this] {
        DataSet *row = DM->RegistTB;
        const auto closeRow = qScopeGuard([row] { row->close(); });
        // The row is reopened when it is closed or when RegistTB now holds another registry row.
        if (!row->isActive() || row->value(u"ID"_s).toInt() != kRegistRow)
            DM->OpenRegist(kRegistRow);
        if (row->state() == DataSet::Browse)
            row->edit();
        row->setValue(u"P1"_s, intOf(REdit1->text()));
        // The page count is always saved as 1, so the next show starts at one page whatever was
        // printed; the skip count in REdit3 is not stored.
        row->setValue(u"P2"_s, 1);
        row->setValue(u"P4"_s, intOf(REdit4->text()));
        row->setValue(u"P5"_s, intOf(REdit5->text()));
        row->setValue(u"P6"_s, intOf(REdit6->text()));
        row->setValue(u"P7"_s, RadioGroup2Index());
        row->setValue(u"S1"_s, Edit1->text());
        row->setValue(u"image"_s, m_logoPath);
        row->setValue(u"strtxt"_s, RichEdit1->toPlainText());
        row->post();
    });
}

// ---- fields --------------------------------------------------------------------------------

void TFName_wk3::RadioGroup2Click()
{
    const int layout = RadioGroup2Index();
    // The front panel shows only for the two front layouts and the back panel only for the two
    // back ones; the label layouts show neither.
    ui->CardFrontPanel->setVisible(layout == CardFronts || layout == CardFront);
    ui->CardBackPanel->setVisible(layout == CardBacks || layout == CardBack);
}

void TFName_wk3::RadioGroup3Click()
{
    ui->RangePanel->setVisible(!listMode());
    StringGrid1->setVisible(listMode());
    if (listMode())
        StringGrid1->setFocus();
}

void TFName_wk3::REdit2Exit()
{
    const int pages = intOf(REdit2->text());
    // Over kMaxPages the field becomes 0 after the message ("150" → "0"); otherwise it is
    // normalised: " 12" → "12", "abc" → "0".
    if (pages > kMaxPages) {
        Dialogs::instance().information(this, kTooManyPages);
        REdit2->setText(u"0"_s);
        return;
    }
    REdit2->setText(QString::number(pages));
}

void TFName_wk3::REdit3Exit() { REdit3->setText(QString::number(intOf(REdit3->text()))); }

bool TFName_wk3::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        // Leaving the field for another control of the form, not for another window.
        const Qt::FocusReason why = static_cast<QFocusEvent *>(event)->reason();
        // Focus lost to another window or to a popup is ignored, so a message box or menu opened
        // from here does not run the check again.
        if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason) {
            if (watched == REdit2)
                REdit2Exit();
            else if (watched == REdit3)
                REdit3Exit();
        }
    } else if (watched == StringGrid1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter on the grid outside editing also moves down a row and is consumed, so the
            // dialog does not act on it.
            NextRowOnEnter::nextRow(StringGrid1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFName_wk3::showLogo()
{
    // A logo that cannot be read (moved, deleted, not a picture) just shows nothing.
    const QImage image = m_logoPath.isEmpty() ? QImage() : QImage(m_logoPath);
    if (image.isNull())
        Image1->clear();
    else
        Image1->setPixmap(QPixmap::fromImage(image));
}

void TFName_wk3::LogoButtonClick()
{
    // The file chooser starts at the current logo; a cancelled choice, an empty name, keeps the
    // logo as it was.
    const QString file = Dialogs::instance().openFile(
        this, u"ロゴマークの読込"_s, m_logoPath,
        u"画像ファイル (*.png *.jpg *.jpeg *.jif *.jfif *.bmp *.gif);;すべてのファイル (*)"_s);
    if (file.isEmpty())
        return;
    m_logoPath = file;
    showLogo();
}

void TFName_wk3::showRichEditMenu(const QPoint &pos)
{
    // The standard menu is owned here and deleted when this method returns.
    std::unique_ptr<QMenu> menu(RichEdit1->createStandardContextMenu(pos));
    menu->addSeparator();
    menu->addAction(FontChangeAction);
    menu->exec(RichEdit1->viewport()->mapToGlobal(pos));
}

// Only the size of the chosen font is used, for the whole text, even when the choice is cancelled.
void TFName_wk3::FontChangeClick()
{
    QFontDialog dialog(RichEdit1->currentFont(), this);
    execModal(&dialog);
    const double size = dialog.currentFont().pointSizeF();
    // A font set by pixel size reports -1 as its point size and changes nothing.
    if (size <= 0)
        return;
    QFont f = RichEdit1->document()->defaultFont();
    f.setPointSizeF(size);
    RichEdit1->document()->setDefaultFont(f);
    // The merge resizes all existing text and keeps its other formatting; setFontPointSize covers
    // text typed next at the cursor.
    QTextCursor all(RichEdit1->document());
    all.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setFontPointSize(size);
    all.mergeCharFormat(format);
    RichEdit1->setFontPointSize(size);
}

// ---- print ---------------------------------------------------------------------------------

void TFName_wk3::Button1Click() { runGuarded(this, [this] { print(); }); }

void TFName_wk3::print()
{
    RengeFrom = REdit1->text();
    const int layout = RadioGroup2Index();
    // Positions are pages × per page: 2 pages of the first layout are 60 positions, and with 5
    // skipped at most 55 users follow.
    const int positions = intOf(REdit2->text()) * LabelsPerPage(layout);
    // start is the range start as six digits: "42" → "000042", and text that is not a number
    // starts at "000000".
    const QString start = u"%1"_s.arg(intOf(REdit1->text()), 6, 10, QChar(u'0'));
    // Business cards are cut one by one: nothing to skip.
    const int skip = layout <= CardBacks ? std::max(0, intOf(REdit3->text())) : 0;

    // However print is left, the three data sets are closed.
    const auto closeUp = qScopeGuard([this] {
        WTB->close();
        DM->AQry->close();
        DM->Head->close();
    });
    // The work rows and the sheet made from them go together: a print that stops leaves the
    // rows of the last one.
    Db::Connection &hm = DM->FDConnectionHM;
    Db::Transaction work(hm);
    // The table is emptied inside the transaction, so the rows of the last committed print stay
    // until this one commits.
    hm.exec(u"DELETE FROM nameLabel"_s);
    QSqlQuery blank = hm.prepare(u"INSERT INTO nameLabel (NAME_ID) VALUES (?)"_s);
    // Skipped positions get NAME_ID "-1", "-2"…; LayoutUserLabels draws nothing for them, but they
    // still take their places on the sheet.
    for (int i = 1; i <= skip; ++i)
        Db::execPrepared(blank, {QString::number(-i)});
    // List mode takes every listed number that exists as a user, with no page limit; range mode
    // stops after positions - skip users.
    if (listMode())
        fillFromList(listedNumbers());
    else
        fillFromRange(start, positions - skip);

    Settings s;
    s.layout = layout;
    if (layout == CardFronts || layout == CardFront) {
        s.title = Edit1->text();
        // The logo is loaded only when wanted and chosen; a path that no longer reads as a picture
        // stops the print with a message, before any preview.
        if (logoWanted() && !m_logoPath.isEmpty()) {
            s.logo = QImage(m_logoPath);
            if (s.logo.isNull()) {
                Dialogs::instance().information(this, kNoLogo);
                return;
            }
        }
    }
    if (layout == CardBacks || layout == CardBack) {
        s.backText = RichEdit1->toPlainText();
        s.backSize = sizeOf(Edit2->text());
    }
    // The skip field is cleared for layouts from CardBacks on, after its value has been used.
    if (layout >= CardBacks)
        REdit3->clear();
    s.topOffset = intOf(REdit4->text());
    s.leftOffset = intOf(REdit5->text());
    s.librarySize = sizeOf(REdit6->text());
    s.library = DM->frxHead().meisyou;

    ReportDocument doc;
    doc.setName(windowTitle());
    WTB->open();
    LayoutUserLabels(doc, *WTB, s);
    // Declining the paper check returns before the commit, leaving the work rows uncommitted.
    if (!confirmLabelsOnPaper(this, doc))
        return;
    doc.preview(this);
    work.commit();
}

// The users from start on in number order, at most count of them.
void TFName_wk3::fillFromRange(const QString &start, int count)
{
    if (count <= 0)
        return;
    Db::Connection &main = DM->FDConnectionMain;
    // OFFSET count - 1 finds the count-th user at or after start: with start "000100" and count
    // 30, the 30th such number. With fewer users than count, the largest number ends the range.
    QVariant end = main.scalar(u"SELECT NAME_ID FROM Name WHERE NAME_ID >= ? ORDER BY NAME_ID LIMIT 1 OFFSET ?"_s,
                               {start, count - 1});
    if (end.isNull())
        end = main.scalar(u"SELECT max(NAME_ID) FROM Name WHERE NAME_ID >= ?"_s, {start});
    if (end.isNull())
        return; // no user at or after the start
    DataSet *q = DM->AQry;
    q->close();
    // The users from start to end in number order; since end comes from the same table, these are
    // at most count rows.
    q->setSql(u" Select Name_ID,Seito_No,Name From Name where Name_ID>=:PM1 and Name_ID<=:PM2 order By name_ID"_s,
              {start, end.toString()});
    q->open();
    copyUsers(*q);
}

void TFName_wk3::fillFromList(const QStringList &numbers)
{
    if (numbers.isEmpty())
        return;
    // Each listed number is bound as its own parameter, one ? per entry. A number listed twice
    // still matches its user once, and a number with no user adds nothing.
    QStringList marks;
    QVariantList params;
    for (const QString &n : numbers) {
        marks << u"?"_s;
        params << n;
    }
    DataSet *q = DM->AQry;
    q->close();
    q->setSql(QString(u"Select Name_ID,Seito_No, Name From NAME WHERE name_ID in ("_s + marks.join(u',') + u")"_s), params);
    q->open();
    copyUsers(*q);
}

void TFName_wk3::copyUsers(DataSet &users)
{
    // NAME_ID is the work table's primary key, so each user can be copied only once per print.
    QSqlQuery insert = DM->FDConnectionHM.prepare(u"INSERT INTO nameLabel (NAME_ID, Seito_No, Name) VALUES (?, ?, ?)"_s);
    for (users.first(); !users.eof(); users.next())
        Db::execPrepared(insert, {users.value(u"Name_ID"_s), users.value(u"Seito_No"_s), users.value(u"Name"_s)});
}

// The entries of the number list down to the first empty row.
QStringList TFName_wk3::listedNumbers() const
{
    QStringList out;
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
        const QTableWidgetItem *item = StringGrid1->item(r, 0);
        const QString n = item ? item->text().trimmed() : QString();
        // The list ends at the first empty row: "000001", "", "000003" yields only "000001".
        if (n.isEmpty())
            break;
        out << n;
    }
    return out;
}

// ---- sheets --------------------------------------------------------------------------------

void TFName_wk3::LayoutUserLabels(ReportDocument &doc, DataSet &rows, const Settings &s)
{
    const Sheet &sheet = sheetOf(s.layout);
    QMarginsF margins = sheet.margins;
    // Offsets move only the sheet layouts; single cards keep their fixed margins. A top offset of
    // 2 on the first layout gives a top margin of 23.5.
    if (sheet.adjustable) {
        margins.setTop(margins.top() + s.topOffset);
        margins.setLeft(margins.left() + s.leftOffset);
    }
    doc.page() = PageSetup::labels(sheet.columns, sheet.columnWidth, sheet.rows, margins, sheet.size);
    doc.setDetail(sheet.pitch, [&rows, &s](Band &b) {
        const QString id = rows.value(u"NAME_ID"_s).toString();
        // Negative ids are the skip rows: returning leaves the position empty but still used.
        if (id.toInt() < 0)
            return; // a skipped position of a partly used sheet
        const QString name = rows.value(u"Name"_s).toString();
        const double w = b.width();
        const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
        switch (s.layout) {
        case Labels3x10:
            b.text({0, 1.2, w, 5.5}, name, line(9, Qt::AlignHCenter | Qt::AlignTop));
            b.barcode({0, 7.0, w, 12.0}, id, kNarrowBar, barcodeText(Qt::AlignHCenter));
            b.text({0, 19.0, w, 6.4}, s.library, line(s.librarySize, centred));
            break;
        case Labels4x11:
            b.text({0, 1.0, w, 5.5}, name, line(9, Qt::AlignHCenter | Qt::AlignTop));
            b.barcode({0, 6.8, w, 12.0}, id, kNarrowBar, barcodeText(Qt::AlignHCenter));
            b.text({2.0, 18.0, 45, 5}, s.library, line(s.librarySize, centred));
            break;
        case CardFronts:
        case CardFront: {
            // sheetCard tells the card sheet from the single card. The single card also shows
            // Seito_No and moves the barcode, name and name line up by 5, 3 and 3.
            const bool sheetCard = s.layout == CardFronts;
            b.text({5.0, 2.0, 81, 8}, s.title, line(12, centred, true));
            // The picture is left out when the logo is null: either none was wanted or chosen, or
            // the layout is not a front.
            if (!s.logo.isNull())
                b.picture({10.2, 12.0, 21, 20}, s.logo);
            b.barcode({sheetCard ? 41.0 : 40.0, sheetCard ? 22.2 : 17.2, 45, 16.0}, id, kNarrowBar,
                      barcodeText(Qt::AlignLeft));
            if (!sheetCard)
                b.text({23.0, 36.2, 63, 5}, rows.value(u"Seito_No"_s).toString(), line(10));
            b.text({23.0, sheetCard ? 43.4 : 40.4, 63, 7}, name, line(14));
            b.text({7.0, sheetCard ? 46.0 : 43.0, 78, sheetCard ? 7.0 : 5.0}, kNameLine, underlined(10));
            break;
        }
        case CardBacks:
        case CardBack: {
            Style text = Style().withFont(Report::font(u"メイリオ"_s, s.backSize));
            // The whole back text goes into one rectangle at the chosen size: from 5, 2 and 50
            // high on the card sheet, from 0, 0 and 38 high on the single card.
            b.text(s.layout == CardBacks ? QRectF(5.0, 2.0, 81, 50) : QRectF(0, 0, 81, 38), s.backText, text);
            break;
        }
        }
    });
    doc.layout(rowsOf(rows));
}
