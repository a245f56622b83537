#pragma once
// The maker's pages and manual documents, opened in the browser.
#include <QString>

class QWidget;

// The address of a manual document in the configured folder of manuals; empty when none is set.
QString ManualAddress(const QString &file);
// Opens a page in the browser; an address that is not set or not http(s) gets a message instead.
void OpenMakerPage(QWidget *parent, const QString &address, const QString &what);
// Opens a manual document ("操作説明書").
void OpenManual(QWidget *parent, const QString &file);
