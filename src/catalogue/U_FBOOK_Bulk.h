#pragma once
// The book form's page "図書登録(一括引当)": book numbers and ISBNs scanned (or read from a CSV
// file) into provisional rows of Book2, released for the look-up, looked up in one pass, checked
// and registered as copies in Book.
#include "catalogue/FBookPage.h"
#include "platform/DataSet.h"

#include <QStringList>
#include <memory>

namespace Ui { class TFBOOKBulkPage; }
class DataGrid;
class DataNavigator;
class Progress;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QTabWidget;

// The work on provisional rows, apart from the screen. A row is entered (yobi2 NULL), released
// (yobi2 1) and, once it has a title, registered.
namespace BulkRegistration {

// The fields of the entry list and of its CSV file, in file order.
QVector<FieldDef> EntryFields();

// The records of a provisional-row CSV text after its header line, read as the table imports
// read them (MySQLite::CsvReader: a quote left open throws MySQLite::CsvBrokenQuote); lines of
// empty values are passed over; a record has at most 1001 fields.
QList<QStringList> ParseCsv(const QString &text);

// A scanned ISBN as it is stored (its first ISBNLength characters), or empty when the scan is
// not an ISBN: 13 characters beginning "978", or 10 characters turned into their ISBN-13.
QString ScannedIsbn(const QString &text);

struct ImportResult
{
    bool failed = false;     // nothing of the file was stored; the rows entered before stay
    QString message;         // why, when the file could not be read or the data file failed;
                             // empty when the file's data was refused
    QStringList inBook;      // numbers Book has already
    QStringList repeated;    // numbers Book2 has already, or read twice
    QStringList invalid;     // rows with a value its field refuses
    QStringList badIsbn;     // entered rows whose ISBN was emptied
};
// Reads a provisional-row CSV file (its encoding as Text decides) into Book2 in one transaction,
// then checks the ISBNs of all entered rows.
ImportResult ImportCsv(const QString &file);

// Releases every entered row for the look-up; rows whose number Book has are dropped and their
// numbers returned.
QStringList Release();

// Looks up every released row that has an ISBN, in number order, through DM->Book2, with the
// look-ups' failure messages off. The first exception stops the pass and is rethrown; rows looked
// up before it keep their data. False when the user cancelled.
bool LookUpReleased(int source, Progress *progress = nullptr);

// The number of released rows without a title (those the final registration refuses).
int CountWithoutTitle();

// Registers every released row with a title as a copy in Book and removes it from Book2, in one
// transaction; returns the numbers Book had already (those rows stay).
QStringList Register();

} // namespace BulkRegistration

class TFBOOKBulkPage : public FBookPage
{
    Q_OBJECT
public:
    TFBOOKBulkPage(TFBOOK *form, QWidget *sheet);
    ~TFBOOKBulkPage() override;

    // The entry list (entered rows) and the look-up list (released rows, every column).
    DataSet *Book2TB;
    DataSet *Book2hiki;

    QTabWidget *BulkPages;
    QLineEdit *Edit3, *Edit4, *Edit6, *Edit10, *Edit9;
    QPushButton *Button40, *Button36, *Button44, *Button43, *Button47;
    QPushButton *Button39, *Button28, *Button45, *Button46;
    DataGrid *XDBGrid2;
    DataGrid *XDBGrid3;
    QLineEdit *DBEdit29, *DBEdit31;
    QFrame *Panel25;
    DataNavigator *HikiNavigator;

    void formActivated() override;
    void pageSelected() override;
    void formClosing() override;

    // "ISBNの検索先" of the look-up pass: 0 国会図書, 1 楽天book, 2 国会+楽天, 3 楽天+国会, 4 日書連.
    int lookupSource() const;
    void setLookupSource(int index);

    bool NumberEntry();   // false when no row was stored
    void IsbnEntry();
    void Button36Click(); // １行削除
    void Button44Click(); // 全削除
    void Button43Click(); // CSV入力
    void Button47Click(); // CSV出力
    void Button40Click(); // 仮　登　録
    void Button39Click(); // 一括引当て
    void Button28Click(); // 本登録
    void Button45Click(); // 削除
    void Button46Click(); // 書名検索(国会図書館)

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void entrySheetSelected();
    void lookupSheetSelected();
    void selectSheet(int index);
    void leaveIsbnField(bool byKeyboard);
    void setDefaultKey(QComboBox *box, qint64 key);
    qint64 defaultKey(QComboBox *box) const;
    void fillDefaults();
    void filter(DataSet *ds, const QString &where);
    void deleteRow(DataSet *ds, QLineEdit *count);

    std::unique_ptr<Ui::TFBOOKBulkPage> ui;
    QButtonGroup *m_sources;
    QList<QPair<QComboBox *, QCheckBox *>> m_defaults;
    bool m_numberEntered = false; // the number in Edit3 is stored as a row
    qint64 m_enteredNumber = 0;
    bool m_isbnError = false;     // the last ISBN entry was refused
    bool m_enteringNumber = false;
    bool m_sheetBySelf = false;
};
