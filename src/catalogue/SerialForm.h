#pragma once
// What the serial-setting screens share: the scan fields (a scanned number shortened by their
// own rule, the copy set on Enter), the number list read from a CSV file into the local work
// table Renzoku1 and applied in one pass, and the steps of opening and closing.
#include <QDialog>
#include <QHash>
#include <functional>

class DataGrid;
class DataSet;
class QLabel;
class QLineEdit;
class QPushButton;

class TSerialForm : public QDialog
{
    Q_OBJECT
public:
    ~TSerialForm() override;

    // The screen's own table object over Renzoku1 on the local connection.
    DataSet *listTable() const { return m_list; }

    // "CSV読込": the work table emptied, then filled from a chosen file.
    void Button1Click();
    // "CSV処理実行": every listed copy set; the numbers without a copy stay listed.
    void Button2Click();

    // A scan field's number: digits only; 12 digits become "1" followed by their 6th to 11th,
    // any other length above 9 keeps its last 9.
    static QString ScanNumber(const QString &text);

protected:
    explicit TSerialForm(QWidget *parent);
    // Called by each screen after its setupUi.
    void setUpList(QPushButton *load, QPushButton *apply, QLabel *notDone, DataGrid *grid, QPushButton *close);
    // Enter in field runs onEnter.
    void addScanField(QLineEdit *field, std::function<void()> onEnter);

    // Sets the screen's attribute on the copy, written at once; false when no copy has the number.
    virtual bool setCopy(qint64 bookId) = 0;
    // Before a scan or a pass: false, after saying why, when the screen's input cannot be set.
    virtual bool canSet() { return true; }
    // Runs once, when the screen is first shown.
    virtual void FormShow() {}

    // The scan steps of a field: its number shortened and shown, the copy set. False, after the
    // message, when there is no such copy.
    bool scan(QLineEdit *field);
    // Shows the label for a moment, the screen blocked meanwhile, then hides it.
    void flash(QLabel *label, int ms);

    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DataSet *m_list;
    QPushButton *m_apply = nullptr;
    QLabel *m_notDone = nullptr;
    DataGrid *m_grid = nullptr;
    QHash<QLineEdit *, std::function<void()>> m_scanFields;
    bool m_shown = false;
};
