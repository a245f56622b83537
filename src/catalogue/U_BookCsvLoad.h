#pragma once
// The import "BookCSVLoad" of other programs' and publishers' CSV layouts: a file is read into
// the local work table WTBL with the layout's columns, and its rows become books.
#include <QDialog>
#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

namespace Ui { class TBookCSVLoad; }
namespace Db { class Connection; }
class Progress;
class QPushButton;
struct FieldDef;

class TBookCSVLoad : public QDialog
{
    Q_OBJECT
public:
    // The export of the library program "りいぶる", then the publishers' lists.
    enum Layout { Riiburu, Fukuinkan, Iwasaki, Doshinsha, Kaiseisha, Koguma };

    explicit TBookCSVLoad(QWidget *parent = nullptr);
    ~TBookCSVLoad() override;

    // One button a layout, in the order of Layout.
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6;
    QPushButton *layoutButton(Layout layout) const;

    // Recreates WTBL for the layout, asks for the file, reads it and writes its books; the
    // screen closes unless the file or a row could not be taken.
    void LoadClick(Layout layout);

    // The columns of WTBL in file order: texts of their length, the key ID.
    static QVector<FieldDef> WorkColumns(Layout layout);
    // Drops WTBL and creates it with the layout's columns.
    static void CreateWorkTable(Db::Connection &hm, Layout layout);

    struct Result
    {
        int added = 0;
        int updated = 0;
        int passed = 0;        // rows the layout does not take
        QStringList badRows;   // "「ID」の行：why", for every row that could not be written
        QStringList cutRows;   // IDs of the rows with a text longer than its book column, stored cut
        bool canceled = false;
    };
    // Writes a book for every row of WTBL the layout takes, in the order of ID, in one
    // transaction on main: after a bad row or a cancel nothing is written.
    static Result WorkToBook(Layout layout, Db::Connection &hm, Db::Connection &main, Progress *progress = nullptr);

    // A work row by column name, and the Book columns it gives, texts as they stand.
    using WorkRow = QHash<QString, QString>;
    using BookValues = QList<QPair<QString, QVariant>>;
    // The Book columns of a row ("りいぶる": BOOK_ID among them; publishers: without BOOK_ID).
    // Throws Db::Error for a "りいぶる" ID that is no whole number.
    static BookValues MapRow(Layout layout, const WorkRow &row);
    // Whether a publisher's row is taken: its ID has the layout's length (福音館: any ID).
    static bool TakesRow(Layout layout, const QString &id);
    // "978" and the first nine digits of the ISBN-10 in the publisher's form of the ISBN.
    static QString PublisherIsbn(Layout layout, const QString &id);
    // "りいぶる": the book number of an ID, 1000000 + (ID mod 1000000).
    static qint64 RiiburuNumber(qint64 id);
    // "りいぶる": the class of B06 (Int(B06 / 10) × 10); null when it is no number.
    static QVariant ClassCode(const QString &b06);
    // "りいぶる": the call number B06-second-third from B06 and B07.
    static QString CallNumber(const QString &b06, const QString &b07);
    // "福音館": the authors of A01, at most four, without blanks and commas.
    static QStringList SplitAuthors(const QString &text);

private:
    std::unique_ptr<Ui::TBookCSVLoad> ui;
};
