#pragma once
// The numbers of a stock-check scan that are not in the catalogue, with the counts of the load.
#include <QDialog>
#include <memory>

namespace Ui { class TFBook_chkOut; }
class QLabel;
class QPlainTextEdit;

class TFBook_chkOut : public QDialog
{
    Q_OBJECT
public:
    explicit TFBook_chkOut(QWidget *parent = nullptr);
    ~TFBook_chkOut() override;

    QPlainTextEdit *Memo1; // the unregistered numbers, one a line
    QLabel *Label1;        // rows read
    QLabel *Label2;        // copies found
    QLabel *Label3;        // numbers not registered

private:
    std::unique_ptr<Ui::TFBook_chkOut> ui;
};

extern TFBook_chkOut *FBook_chkOut;
