#pragma once
// The supplier table: the shops and donors books come from.
#include "core/MasterForm.h"

#include <memory>

namespace Ui { class TFUKEIRE; }

class TFUKEIRE : public TMasterForm
{
    Q_OBJECT
public:
    explicit TFUKEIRE(QWidget *parent = nullptr);
    ~TFUKEIRE() override;

private:
    std::unique_ptr<Ui::TFUKEIRE> ui;
};
