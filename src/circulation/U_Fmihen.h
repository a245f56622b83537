#pragma once
// Overdue books: the overdue list, the same list with the users' telephone numbers, and the
// reminder letters on A5 or A4 (one page per user) opening with a preamble kept in Memo1.txt.
#include <QDate>
#include <QDialog>
#include <functional>
#include <memory>

namespace Ui { class TFmihen; }
namespace Report { class ReportDocument; }
class DataSet;
class QDateEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;

// The printed lists: the overdue list, or with contact the list with the telephone numbers.
// Lays the report out over the rows of the query (which moves it to its last row).
void LayoutOverdueList(Report::ReportDocument &doc, DataSet &rows, bool contact, const QString &libraryName);
// The reminder letters on A5 or, with a4, on A4: one page per user, the user's books under the preamble.
void LayoutOverdueLetters(Report::ReportDocument &doc, DataSet &rows, bool a4, const QString &preamble,
                          const QString &libraryName, const QDate &printed);

class TFmihen : public QDialog
{
    Q_OBJECT
public:
    explicit TFmihen(QWidget *parent = nullptr);
    ~TFmihen() override;

    QDateEdit *DateEdit1;
    QTextEdit *RichEdit1;
    QRadioButton *RadioGroup1_0; // 利用者番号順
    QRadioButton *RadioGroup1_1; // 返却予定日順
    QPushButton *Button1, *Button2, *Button3, *Button4;
    DataSet *Query1; // overdue list
    DataSet *Query2; // letters
    DataSet *Query3; // contact list

    // The preamble's file in the data folder.
    static QString MemoFile();

    void FormShow();
    void FormClose();
    void Button3Click(); // overdue list
    void Button1Click(); // contact list
    void Button2Click(); // letters on A5
    void Button4Click(); // letters on A4

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    using LayoutFn = std::function<void(Report::ReportDocument &doc, const QString &libraryName)>;
    // Opens the query for the cutoff, lays its report out and previews it; closes the query and
    // the settings row afterwards.
    void preview(DataSet *query, const QString &sql, const LayoutFn &layout);
    void printList(DataSet *query, const QString &select, bool contact);
    void printLetters(bool a4);

    std::unique_ptr<Ui::TFmihen> ui;
    bool m_shown = false;
};
