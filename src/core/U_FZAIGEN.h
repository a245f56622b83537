#pragma once
// The fund-source table: the budgets books are bought from.
#include "core/MasterForm.h"

#include <memory>

namespace Ui { class TFZAIGEN; }

class TFZAIGEN : public TMasterForm
{
    Q_OBJECT
public:
    explicit TFZAIGEN(QWidget *parent = nullptr);
    ~TFZAIGEN() override;

private:
    std::unique_ptr<Ui::TFZAIGEN> ui;
};
