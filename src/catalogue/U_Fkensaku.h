#pragma once
// The book search: copies found by free words, readings, number, ISBN or title/author/publisher,
// listed with their loan, reservation, discard and not-for-loan marks, shown one by one, printed,
// exported, opened on the web and reserved.
#include <QDialog>
#include <QStringList>
#include <memory>

namespace Ui { class TFkensaku; }
namespace Report { class ReportDocument; }
class DataGrid;
class DataSet;
class QButtonGroup;
class QLineEdit;
class QPushButton;
class QTabWidget;

class TFkensaku : public QDialog
{
    Q_OBJECT
public:
    explicit TFkensaku(QWidget *parent = nullptr);
    ~TFkensaku() override;

    enum Kind { FreeWord, Reading, Number, Isbn, TitleAuthorPublisher };

    // The result of the last search (read-only, on the main connection); closed until then.
    DataSet *Query1;
    // Controls the tests reach by name.
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit5, *Edit6, *REdit2, *REdit3, *REdit4;
    QPushButton *PrintButton, *ExcelButton, *YoyakuButton, *RakutenButton, *SearchButton;
    QTabWidget *PageControl1;
    DataGrid *DBGrid1;

    Kind searchKind() const;
    void setSearchKind(Kind kind); // as a click on the kind's item does

    void FormShow();
    void Edit1Enter();
    void Edit2Enter();
    void Edit3Enter();
    void Edit5Enter();
    void Edit6Enter();
    void SearchButtonClick();
    void PrintButtonClick();
    void ExcelButtonClick();
    void YoyakuButtonClick();
    void RakutenButtonClick();

    // The words a free-word entry searches for: the first two separated by blanks (full-width
    // ones count), empty words dropped.
    static QStringList FreeWords(const QString &text);
    // The digits of a book-number entry, at most the last nine.
    static QString BookNumberDigits(const QString &text);
    // The stored form an ISBN entry is compared with: the first isbnLength of its digits when
    // they are 12 or 13 beginning with 978; empty for any other entry.
    static QString IsbnKey(const QString &text, int isbnLength);
    // A LIKE pattern (with ESCAPE '\') matching any text that contains text as it stands.
    static QString ContainsPattern(const QString &text);
    // The printed list over every row of the result; moves the result to its last row.
    static void LayoutList(Report::ReportDocument &doc, DataSet &rows, const QString &libraryName);

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void kindChosen(int kind);
    void bindFields();
    // Replaces the result with the rows of the condition (appended to the common statement).
    void openResult(const QString &condition, const QVariantList &params);
    // The free-word, reading, number and ISBN searches: buttons on a hit, the message otherwise.
    void afterSearch();
    // Enter in a reading field: its reading alone when only it holds text, else both readings.
    void readingSearch(QLineEdit *entered, QLineEdit *other, const QString &column);
    void closeResult();
    bool hasRows() const;
    void enableCommands();
    void updateRakutenButton();

    std::unique_ptr<Ui::TFkensaku> ui;
    QButtonGroup *m_kinds;
    bool m_shown = false;
};
