#pragma once
// The NDC class table: the codes and names of the classes books are shelved under.
#include "core/MasterForm.h"

#include <memory>

namespace Ui { class TFNDC; }

class TFNDC : public TMasterForm
{
    Q_OBJECT
public:
    explicit TFNDC(QWidget *parent = nullptr);
    ~TFNDC() override;

private:
    std::unique_ptr<Ui::TFNDC> ui;
};
