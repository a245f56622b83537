#pragma once
// "FBook_WK6": copies marked as discarded (with the discard date) or as not for loan, one scan
// after another or from a list of numbers. The opener chooses the mode before showing it.
#include "catalogue/SerialForm.h"

#include <memory>

namespace Ui { class TFBook_WK6; }
class QDateEdit;
class QFrame;

class TFBook_WK6 : public TSerialForm
{
    Q_OBJECT
public:
    explicit TFBook_WK6(QWidget *parent = nullptr);
    ~TFBook_WK6() override;

    QFrame *Panel1;        // discard
    QFrame *Panel2;        // not for loan
    QDateEdit *DateEdit1;  // 廃棄年月日
    QLineEdit *Edit1;      // discard scan
    QLineEdit *Edit2;      // not-for-loan scan
    QLineEdit *Edit3;      // the mode, hidden: "haiki" or "kintai"
    QPushButton *Button1;
    QPushButton *Button2;
    QLabel *Label4;        // CSV処理実行で処理できなかった図書の登録番号
    DataGrid *XDBGrid1;

    void Edit1KeyPress();
    void Edit2KeyPress();

protected:
    bool setCopy(qint64 bookId) override;
    void FormShow() override;

private:
    std::unique_ptr<Ui::TFBook_WK6> ui;
};
