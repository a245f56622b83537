#pragma once
// The discarded-books register "廃棄図書の印刷": copies discarded in a period of discard dates,
// as the register in the report preview or as a CSV file.
#include <QDialog>
#include <memory>

namespace Ui { class TDaicyo_haiki; }
class QButtonGroup;
class QDateEdit;
class QGroupBox;
class QPushButton;

class TDaicyo_haiki : public QDialog
{
    Q_OBJECT
public:
    explicit TDaicyo_haiki(QWidget *parent = nullptr);
    ~TDaicyo_haiki() override;

    QDateEdit *DateEdit1;
    QDateEdit *DateEdit2;
    QGroupBox *RadioGroup1;
    QPushButton *Button1;

    // -1 while no output is chosen, 0 the preview, 1 the CSV file.
    int output() const;
    void setOutput(int index);

    void FormShow();
    void FormClose();
    void Button1Click();

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    void writeCsv();

    std::unique_ptr<Ui::TDaicyo_haiki> ui;
    QButtonGroup *m_output;
    bool m_loaded = false;
};
