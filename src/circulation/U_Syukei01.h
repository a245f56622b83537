#pragma once
// The lending ranking: the loans of each title in a period of lending dates, most-lent first,
// for the titles lent at least a chosen number of times.
#include "circulation/StatisticsForm.h"

#include <memory>

namespace Ui { class Tsyukei01; }
class QDateEdit;
class QGroupBox;
class QPushButton;
class QSpinBox;

class Tsyukei01 : public TSyukeiDialog
{
    Q_OBJECT
public:
    explicit Tsyukei01(QWidget *parent = nullptr);
    ~Tsyukei01() override;

    QDateEdit *DateEdit1;
    QDateEdit *DateEdit2;
    QSpinBox *SpinEdit1;
    QGroupBox *RadioGroup2;
    QPushButton *Button1;

    void FormShow() override;
    void FormClose() override;
    void Button1Click();

private:
    int RadioGroup2Index() const;

    std::unique_ptr<Ui::Tsyukei01> ui;
};
