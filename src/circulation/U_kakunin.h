#pragma once
// The counter's confirmation after a lend or a return: one short text on a coloured background,
// closed with "はい" (the scanner's Enter does it). Scans typed while it is open are kept for
// the counter rather than lost to the button.
#include <QColor>
#include <QDialog>
#include <memory>

namespace Ui { class Tkakunin; }
class QLabel;
class QPushButton;
class ScanKeeper;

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
    // The codes typed while the box was open, each ended by Enter or Tab, in the order scanned:
    // the next scans, which the caller hands on. A code's Enter also closes the box, as ever; a
    // Tab keeps the box open. Taking them empties the list.
    QStringList takeTypedScans();

protected:
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    std::unique_ptr<Ui::Tkakunin> ui;
    ScanKeeper *m_keeper;
    QLabel *m_waiting;
};

extern Tkakunin *kakunin;
