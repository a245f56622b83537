/*
 * Declares the page. Its three buttons are public pointers that the constructor copies from the
 * generated form, and the page owns that form object through ui.
 */
#pragma once
// The book form's page "図書ラベル印刷": opens the label screens.
#include "catalogue/FBookPage.h"

#include <memory>

namespace Ui { class TFBOOK_Labels; }
class QPushButton;

class TFBOOK_Labels : public FBookPage
{
    Q_OBJECT
public:
    TFBOOK_Labels(TFBOOK *form, QWidget *sheet);
    ~TFBOOK_Labels() override;

    QPushButton *Button3;
    QPushButton *Button13;
    QPushButton *Button10;

    void Button13Click();
    void Button3Click();
    void Button10Click();

private:
    std::unique_ptr<Ui::TFBOOK_Labels> ui;
};
