#pragma once
// The storage-place table: where in the school the books are kept.
#include "core/MasterForm.h"

#include <memory>

namespace Ui { class TFHKN; }

class TFHKN : public TMasterForm
{
    Q_OBJECT
public:
    explicit TFHKN(QWidget *parent = nullptr);
    ~TFHKN() override;

    // "追加" appends a row; "削除" deletes the current row without asking.
    void AddButtonClick();
    void DeleteButtonClick();

private:
    std::unique_ptr<Ui::TFHKN> ui;
};
