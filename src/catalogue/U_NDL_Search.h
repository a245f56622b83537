#pragma once
// The national-library title search: search by title, author and publisher, look at the hits,
// open a hit's page and export the list. It changes no book.
#include "catalogue/NdlTitleForm.h"

#include <memory>

namespace Ui { class TNDL_Search; }

class TNDL_Search : public TNdlTitleForm
{
    Q_OBJECT
public:
    explicit TNDL_Search(QWidget *parent = nullptr);
    ~TNDL_Search() override;

    // Set by the opener: 1 is the national-library title search, the one mode the screen offers.
    int NDLFlg = 0;

    void ExcelButtonClick();

protected:
    // Every opening starts from an empty list.
    void FormActivate() override;

private:
    std::unique_ptr<Ui::TNDL_Search> ui;
};
