#pragma once
// The national-library title search opened from the book form: search as on the list screen,
// then take one hit's data, fetched in detail, into a book record or a provisional row.
#include "catalogue/NdlTitleForm.h"

#include <memory>

namespace Ui { class TBook_Marc_Search_NDL; }
class DataSet;
class QLineEdit;

class TBook_Marc_Search_NDL : public TNdlTitleForm
{
    Q_OBJECT
public:
    explicit TBook_Marc_Search_NDL(QWidget *parent = nullptr);
    ~TBook_Marc_Search_NDL() override;

    // Set by the opener: the target, "Book" (the current record of DM.BOOK) or "Book2" (a
    // provisional row of DM.Book2), and for "Book2" the row's Book2_ID.
    QLineEdit *Edit1;
    QLineEdit *Edit2;

    // "データ取得" or a double click on the grid: the current hit replaces the target's
    // descriptive data.
    void GetDataClick();

    // The columns a hit replaces in a Book record or in a Book2 row.
    static QStringList DescriptiveFields(bool book);

protected:
    // The hits of the last search are shown again.
    void FormActivate() override;
    void openBookPage(const QString &address) override;

private:
    void takeHit(DataSet *ds, bool book, const QString &item, const QString &bookId, const QString &isbn,
                 const QString &target);

    std::unique_ptr<Ui::TBook_Marc_Search_NDL> ui;
};
