#pragma once
// The reservation queue of one copy and its ISBN, shown by the counter when a copy reserved by
// someone else is scanned for lending (with "貸出する") and after a reserved copy is returned.
// Prints the queue and a notice for the reserver.
#include <QDialog>
#include <functional>
#include <memory>

namespace Ui { class TFgyoumu1_W2; }
namespace Report { class ReportDocument; }
class DataGrid;
class DataSet;
class QButtonGroup;
class QLabel;
class QPushButton;
class Record;
class ScanKeeper;

class TFgyoumu1_W2 : public QDialog
{
    Q_OBJECT
public:
    explicit TFgyoumu1_W2(QWidget *parent = nullptr);
    ~TFgyoumu1_W2() override;

    QPushButton *Button1; // "貸出する": answers 1
    QLabel *Label2;       // its note
    DataGrid *LibxGrid1;
    DataSet *YoyakuFindQry;

    // The queue to list: the reservations of the copy and of any copy with the same non-empty ISBN.
    void SetParams(qint64 bookId, const QString &isbn);
    // The caller shows "貸出する" and its note for the lending test and hides them after a return.
    void ShowLendButton(bool on);
    // Whether the notice prints the title in its upper copy ("書名の印刷").
    bool printTitle() const;
    void setPrintTitle(bool on);

    // The codes scanned while the list was up, in the order scanned, for the counter to run once
    // it has closed; taking them empties the list. Enter after a code does not close the list.
    QStringList takeScans();

    void FormActivate();
    void FormClose();
    void Button1Click();
    void Button2Click();
    void Button3Click();

    // The queue report over the listed reservations.
    void LayoutQueue(Report::ReportDocument &doc);
    // The notice of the current reservation: two copies of one page, the upper one with or
    // without the title.
    void LayoutNotice(Report::ReportDocument &doc, bool withTitle);

protected:
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;
    void done(int r) override;

private:
    static void YoyakuFindQryCalcFields(Record &r);
    void showTitle();
    void openQueue();
    void printing(const std::function<void()> &print);
    void preview(const Report::ReportDocument &doc);

    std::unique_ptr<Ui::TFgyoumu1_W2> ui;
    QButtonGroup *m_titleChoice;
    ScanKeeper *m_keeper;
    QLabel *m_waiting;
    bool m_notShownSaid = false; // the queue could not be read during this showing, and was said so
};

extern TFgyoumu1_W2 *Fgyoumu1_W2;
