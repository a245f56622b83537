#pragma once
// The counter's confirmation after a lend or a return: one short text on a coloured background,
// closed with "はい" (the scanner's Enter does it).
#include <QColor>
#include <QDialog>
#include <memory>

namespace Ui { class Tkakunin; }
class QLabel;
class QPushButton;

class Tkakunin : public QDialog
{
    Q_OBJECT
public:
    explicit Tkakunin(QWidget *parent = nullptr);
    ~Tkakunin() override;

    QLabel *Label1;
    QPushButton *Button1;

    // Set by the caller before each showing; "\r\n" breaks the line.
    void SetMessage(const QString &text, const QColor &background);
    QColor background() const;

protected:
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    std::unique_ptr<Ui::Tkakunin> ui;
};

extern Tkakunin *kakunin;
