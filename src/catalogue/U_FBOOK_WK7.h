#pragma once
// "FBook_WK7": copies given a storage place, one scan after another or from a list of numbers.
#include "catalogue/SerialForm.h"

#include <QVariant>
#include <memory>

namespace Ui { class TFBook_WK7; }
class QComboBox;

class TFBook_WK7 : public TSerialForm
{
    Q_OBJECT
public:
    explicit TFBook_WK7(QWidget *parent = nullptr);
    ~TFBook_WK7() override;

    QLineEdit *Edit2;               // the storage-place code; empty: none
    QComboBox *DBLookupComboBox2;   // the storage places; a choice writes its code into Edit2
    QLineEdit *Edit1;               // scan
    QLabel *Label3;                 // 処理完了
    QPushButton *Button1;
    QPushButton *Button2;
    QLabel *Label4;                 // CSV処理実行で処理できなかった図書の登録番号
    DataGrid *XDBGrid1;

    void DBLookupComboBox2Click(int index);
    void Edit1KeyPress();

protected:
    bool setCopy(qint64 bookId) override;
    bool canSet() override;
    void FormShow() override;

private:
    // The code to write: null for an empty field; false when the field holds no integer.
    bool code(QVariant &value) const;

    std::unique_ptr<Ui::TFBook_WK7> ui;
};
