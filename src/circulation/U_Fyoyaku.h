#pragma once
// The reservation form of the book search: who has already reserved a copy's title, a
// reservation for the user whose number is entered, and the cancelling of a reservation.
#include <QDialog>
#include <memory>

namespace Ui { class TFyoyaku; }
class DataGrid;
class DataSet;
class QFrame;
class QLineEdit;
class QPushButton;

class TFyoyaku : public QDialog
{
    Q_OBJECT
public:
    explicit TFyoyaku(QWidget *parent = nullptr);
    ~TFyoyaku() override;

    // Set by the opener before showing: the copy's number, title and ISBN as stored.
    QLineEdit *Edit2;
    QLineEdit *Edit3;
    QLineEdit *Edit7;
    QLineEdit *Edit1; // the reserving user's number
    QLineEdit *Edit4; // name
    QLineEdit *Edit5; // user number ("固定番号")
    QLineEdit *Edit6; // pupil number (hidden)
    QFrame *Panel1;
    QPushButton *Button1;
    DataGrid *DBGrid1;
    DataSet *DBISAMQuery1;

    // What a copy without ISBN is reserved under: no copy carries it, so only the copy itself is reached.
    static const QString kNoIsbn;

    void FormActivate();
    void Edit1KeyPress();
    void Button1Click();
    // Lists the reservations of the copy and of every copy with the same non-empty ISBN.
    void YoyakuSearch(qint64 bookId);

protected:
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void reserve();

    std::unique_ptr<Ui::TFyoyaku> ui;
    QString m_isbnKey;
};
