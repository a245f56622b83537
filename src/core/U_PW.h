#pragma once
// The start-up password prompt.
#include <QDialog>
#include <QVariant>
#include <memory>

namespace Ui { class TPW; }
class QLineEdit;

class TPW : public QDialog
{
    Q_OBJECT
public:
    explicit TPW(QWidget *parent = nullptr);
    ~TPW() override;

    QLineEdit *Edit1;

    // Asks until the typed password equals the stored one; false when the prompt is closed.
    bool Ask(const QVariant &storedPassword);
    // "0123" and "123" both match a stored 123: the password is kept as a number.
    static bool Matches(const QString &typed, const QVariant &stored);

private:
    std::unique_ptr<Ui::TPW> ui;
};

extern TPW *PW;
