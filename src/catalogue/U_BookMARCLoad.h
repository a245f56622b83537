#pragma once
// "MARCデータの読込み": books from a supplier's MARC text file (one book a line, fields
// separated by TAB) in the 日書連MARC or the OPL（大阪屋） layout, appended to Book.
#include <QDate>
#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace Ui { class TBookMarcLoad; }
namespace Db { class Connection; }
class Progress;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace MarcText {

enum Layout { Nissho = 0, Opl = 1 };

// The whole number a field holds; 0 when it holds none.
qint64 WholeNumber(const QString &field);
// "yyyymmdd" when the field has eight characters (a part that is no number counts as 2000,
// 1 or 1), else today. Throws Db::Error when the parts form no date.
QDate RegistrationDate(const QString &field, const QDate &today);
// Null for an empty field; throws Db::Error when the field is no number.
QVariant Price(const QString &field);

// What a class field gives: NDC_ID, biko, the first part of the call number and the main class
// (yobi1_ID; null in the OPL layout, which sets none).
struct ClassParts
{
    double ndc = 0;
    QString biko;
    QString callHead;
    QVariant mainClass;
};
ClassParts NisshoClass(const QString &field);
ClassParts OplClass(const QString &field);

// The first four authors of a field of names separated by "//".
QStringList NisshoAuthors(const QString &field);

// The stored ISBN; null when the field begins with "・" (the supplier has none).
QVariant NisshoIsbn(const QString &field, int isbnLength);
QVariant OplIsbn(const QString &field, int isbnLength);

// A master's rows (number, name) in table order and the number chosen on the screen.
struct MasterCodes
{
    QList<QPair<qint64, QString>> rows;
    qint64 chosen = 0;
    static MasterCodes read(Db::Connection &c, const QString &table, qint64 chosen);
};
// A number in the field (other than -1) as it stands, else the number of the first row of that
// name, else the chosen one.
qint64 Code(const QString &field, const MasterCodes &m);

struct Settings
{
    Layout layout = Nissho;
    bool autoNumber = false; // numbers from startNumber on, else the book numbers of the file
    qint64 startNumber = 0;
    MasterCodes hkn;
    MasterCodes ukeire;
    MasterCodes zaigen;
    int isbnLength = 13;
    QDate today;
};

// The Book columns an import writes, in the order of BookValues.
const QStringList &Columns();
// The values of one line's book; Price throws for a price that is no number.
QVariantList BookValues(const QStringList &fields, qint64 id, const QDate &date, const Settings &s);

struct Result
{
    int entered = 0;
    int failed = 0;
    int skipped = 0;
    QList<QPair<int, qint64>> failedLines; // line (from 1) and book number of a write that failed
    bool canceled = false;
};

// Appends a Book row for every line whose number is free, in one transaction. A line that
// cannot be read throws Db::Error naming the line, and nothing is written; so does a cancel
// (Result::canceled, nothing written).
Result Import(Db::Connection &c, const QStringList &lines, const Settings &s, Progress *progress);

} // namespace MarcText

class TBookMarcLoad : public QDialog
{
    Q_OBJECT
public:
    explicit TBookMarcLoad(QWidget *owner);
    ~TBookMarcLoad() override;

    QGroupBox *RadioGroup1; // ＭＲＡＣの選択
    QGroupBox *RadioGroup2; // 図書番号（蔵書番号）
    QLineEdit *REdit4;      // 開始番号
    QComboBox *HknBox;
    QComboBox *ZaigenBox;
    QComboBox *UkeireBox;
    QPushButton *Button1;   // 実　　行

    MarcText::Layout marcLayout() const;
    void setMarcLayout(MarcText::Layout layout);
    // "開始番号より自動連番" rather than "蔵書番号の読込".
    bool autoNumber() const;
    void setAutoNumber(bool on);

    void FormActivate();
    void Button1Click();

protected:
    void showEvent(QShowEvent *e) override;

private:
    std::unique_ptr<Ui::TBookMarcLoad> ui;
    bool m_activated = false;
};
