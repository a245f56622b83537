#pragma once
// Holder of the built-in default NDC class list, read when the NDC table is filled.
#include <QStringList>
#include <QWidget>

class QPlainTextEdit;

class TListData : public QWidget
{
    Q_OBJECT
public:
    explicit TListData(QWidget *parent = nullptr);
    ~TListData() override;

    // The list as CSV lines: a header line, then one line per class.
    QPlainTextEdit *Memo2;
    QStringList Memo2Lines() const;

    // The 99 classes 0 to 980 as the program ships them, header first.
    static QStringList DefaultNdcLines();
};

extern TListData *ListData;
