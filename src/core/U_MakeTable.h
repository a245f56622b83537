#pragma once
// Creation and upgrade of the local and the main database.
#include <QObject>
#include <QStringList>

class TMakeTable : public QObject
{
    Q_OBJECT
public:
    explicit TMakeTable(QObject *owner = nullptr) : QObject(owner) {}

    // Local database: base tables, the settings row on first start, the Head and Regist upgrades.
    void MakeHead();
    // Main database: schema, upgrades and default rows. Runs at every start on a file other
    // PCs may share: when nothing is missing it only reads.
    void MakeTBL();
    // Upgrades of tables made by older editions; the last step of MakeTBL.
    void DataTable();

    // The creation script of the local base tables.
    static QString MakeHeadQry();

    // The lines of a text file as a Windows text control loads them, decoded as Text::decode
    // decides (throws Text::Error for bytes not clean in their encoding); CR, LF or CRLF end a
    // line, a last line terminator adds no line.
    static QStringList TextFileLines(const QByteArray &bytes);

private:
    void CreateTables();
    void StripLendingTimes();
    void MakeRegRows();
    void FillNdc();
    void FillMaster(const QString &table, const QString &keyColumn, const QString &nameColumn,
                    const QStringList &names);
    QWidget *ownerWidget() const;
};
