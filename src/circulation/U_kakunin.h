#pragma once
// The counter's confirmation after a lend or a return: one short text on a coloured background,
// closed with "はい" (the scanner's Enter does it). A scan typed while it is open is kept for
// the counter rather than lost to the button.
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
    // What was typed while the box was open, when Enter closed it after that: the next scan,
    // which the caller hands on. Empty otherwise; taking it empties it.
    QString takeTypedScan();

protected:
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::Tkakunin> ui;
    QString m_typed;
    bool m_enterTyped = false;
};

extern Tkakunin *kakunin;
