#pragma once
// The code conversion "コードの一括変更": one NDC class, storage place, fund source or supplier
// replaced by another in the copies of a range of book numbers.
#include <QDialog>
#include <QVariant>
#include <memory>

namespace Ui { class TFBook_wk4; }
namespace Db { class Connection; }
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TFBook_wk4 : public QDialog
{
    Q_OBJECT
public:
    explicit TFBook_wk4(QWidget *parent = nullptr);
    ~TFBook_wk4() override;

    QGroupBox *RadioGroup1;
    QLineEdit *Edit1; // the code to replace
    QLineEdit *Edit2; // the new code
    QLineEdit *Edit3; // range start
    QLineEdit *Edit4; // range end
    QPushButton *Button1;

    // "一括変更する項目": 0 NDCの中分類, 1 保管場所, 2 購入財源, 3 受入先; -1 when none is chosen.
    int item() const;
    void setItem(int index);

    // "変換実行".
    void Button1Click();

    // The Book column of an item of "一括変更する項目".
    static QString CodeColumn(int item);
    // The copies numbered from..to whose code is empty or equal to before (null: empty).
    static qint64 CountTargets(Db::Connection &c, const QString &column, qint64 from, qint64 to,
                               const QVariant &before);
    // Replaces before by after (either may be null: no code) in the copies numbered from..to,
    // in one transaction; returns the copies changed.
    static int ConvertCodes(Db::Connection &c, const QString &column, qint64 from, qint64 to, const QVariant &before,
                            const QVariant &after);

private:
    QList<QRadioButton *> itemButtons() const;
    // A code field's value as the column holds it: null when empty, else a number; false when it is none.
    bool codeValue(QLineEdit *edit, QVariant &value) const;

    std::unique_ptr<Ui::TFBook_wk4> ui;
};
