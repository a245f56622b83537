#pragma once
// The report preview: pages drawn only when they come into view, zoom, page navigation, print
// and export. Shown modally through ReportDocument::preview.
#include "platform/Report.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QSpinBox;

namespace Report {

class PageView;

class ReportPreview : public QDialog
{
    Q_OBJECT
public:
    explicit ReportPreview(const ReportDocument &doc, QWidget *parent = nullptr);
    ~ReportPreview() override;

    const ReportDocument &document() const { return m_doc; }
    int currentPage() const; // 0-based
    void goToPage(int index);
    double zoom() const;     // 1.0 shows the paper at its real size
    void setZoom(double zoom);
    void fitWidth();
    void fitPage();
    // Pages drawn so far: a page is drawn when it first comes into view at a zoom.
    int pagesDrawn() const;

    void printReport();
    void exportPdf();
    void exportXlsx();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void zoomChosen(int index);
    void showPageNumber(int index);
    QString defaultFile(const QString &suffix) const;

    const ReportDocument &m_doc;
    PageView *m_view;
    QSpinBox *m_page;
    QLabel *m_pages;
    QComboBox *m_zoom;
    bool m_fitted = false;
};

} // namespace Report
