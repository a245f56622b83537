#pragma once
// The number-range dialog of the book form's tools: a start and an end number, handed on
// through RengeFrom and RengeTo. Made once at start-up; it keeps its values between uses.
#include <QDialog>
#include <memory>

namespace Ui { class TSetRenge0; }
class QLabel;
class QLineEdit;

class TSetRenge0 : public QDialog
{
    Q_OBJECT
public:
    explicit TSetRenge0(QWidget *parent = nullptr);
    ~TSetRenge0() override;

    QLineEdit *REdit1;
    QLineEdit *REdit2;
    QLabel *Label3;

    // Leaving a field: a text that is no integer is told, and stays.
    void REditExit(QLineEdit *edit);

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TSetRenge0> ui;
};

extern TSetRenge0 *SetRenge0;
