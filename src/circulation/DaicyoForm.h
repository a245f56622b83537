#pragma once
// What the five book-register screens share: the range inputs kept in the screen's row of
// Regist, the panels of the range kinds, the number test, and the report run into the preview.
// Each screen only says how it differs (DaicyoDef).
#include "circulation/DaicyoReport.h"

#include <QDialog>
#include <functional>
#include <memory>

namespace Ui { class TDaicyoForm; }
class DataSet;
class QButtonGroup;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLineEdit;
class QPushButton;

// A date of the row; today when it holds none.
QDate RegistDate(DataSet &row, const QString &field);
// Writes the screen's inputs into its row and closes the table. A refused value is shown in the
// error box and the row keeps what it had.
void SaveRegistRow(QWidget *owner, const std::function<void(DataSet &)> &write);
// The register in the report preview, with the library name of the settings row.
void PreviewRegister(QWidget *owner, const Daicyo::Query &query, Daicyo::ReportSpec setup);

struct DaicyoDef
{
    int registId = 0;
    QString caption;
    QString titleByNumber;
    QString titleByPeriod;
    Daicyo::Group group = Daicyo::Group::None; // with a third range of codes of this master
    bool newBooks = false;                     // period only, discarded copies always included
    QString rangeLabel;                        // of the third range
    DataSet *master = nullptr;
    QString masterKey, masterName;
    bool enterToSecondCode = false; // Enter in the first code field moves to the second
    bool seedNumbers = false;       // a new row starts with the numbers 1 to 9999999 and the time
};

class TDaicyoForm : public QDialog
{
    Q_OBJECT
public:
    ~TDaicyoForm() override;

    const DaicyoDef &def() const { return m_def; }

    QGroupBox *RadioGroup1;
    QGroupBox *RadioGroup2;
    QFrame *Panel1;
    QFrame *Panel2;
    QLineEdit *REdit1;
    QLineEdit *REdit2;
    QDateEdit *DateEdit1;
    QDateEdit *DateEdit2;
    QLineEdit *Edit1; // third range, bound to P3 and P4
    QLineEdit *Edit2;
    QComboBox *DBLookupComboBox1;
    QComboBox *DBLookupComboBox2;
    QPushButton *Button1;

    // 0 by book number, 1 by registration period; 0 discarded copies included, 1 left out.
    int rangeKind() const;
    int discardedChoice() const;
    void setRangeKind(int index);
    void setDiscardedChoice(int index);

    void FormShow();
    void FormClose();
    void RadioGroup1Click();
    // False (after the error box) when the field holds no number.
    bool REdit1Exit();
    bool REdit2Exit();
    // Enter in the first code field: on to the second.
    void Edit1KeyPress();
    void Button1Click();

protected:
    TDaicyoForm(QWidget *parent, const DaicyoDef &def);
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool numberTest(QLineEdit *edit);
    void bindFields();
    Daicyo::Selection selection() const;

    std::unique_ptr<Ui::TDaicyoForm> ui;
    DaicyoDef m_def;
    QButtonGroup *m_kind;
    QButtonGroup *m_discarded;
    bool m_loaded = false;
    bool m_bound = false;
};
