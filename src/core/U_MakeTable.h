#pragma once
// Creation and upgrade of the local and the main database.
#include <QObject>

class TMakeTable : public QObject
{
    Q_OBJECT
public:
    explicit TMakeTable(QObject *owner = nullptr) : QObject(owner) {}

    // Local database: base tables, the settings row on first start, the Head and Regist upgrades.
    void MakeHead();
    // Main database: schema, upgrades and default rows.
    void MakeTBL();

    // The creation script of the local base tables.
    static QString MakeHeadQry();
};
