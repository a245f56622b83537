#pragma once
// Writes small table files of the previous edition's database engine (DBISAM, version 4
// layout) for tests: "<name>.dat" and, when a field holds memos, "<name>.blb". Built from the
// public notes of the format with an offsets table of its own, apart from the program's
// reader, so that an offset misread there cannot hide here as well.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

class DbisamWriter
{
public:
    // Type codes of a field definition.
    enum Type : quint16 {
        String = 1,
        Date = 2,
        Blob = 3,
        Boolean = 4,
        SmallInt = 5,
        Integer = 6,
        Float = 7,
        Time = 10,
        Timestamp = 11,
        Currency = 5383,
        Memo = 5635,
        AutoInc = 7430,
    };

    // length: characters of a String field.
    void addField(const QString &name, Type type, int length = 0);
    // One value per field: a null QVariant is NULL; QString for strings and memos (written in
    // CP932), int, double, bool, QDate, QTime, QDateTime.
    void addRow(const QVariantList &values, bool deleted = false);

    // The block size of the .blb file (the engine's usual one is 512; it allows 64 to 65536).
    void setBlobBlockSize(int bytes) { m_blobBlockSize = bytes; }

    QByteArray dat() const;
    QByteArray blb() const;
    bool hasMemo() const;
    // Writes folder/<name>.dat, and folder/<name>.blb when a field holds memos.
    void save(const QString &folder, const QString &name) const;

    // Where things lie, as the notes give them.
    struct Layout
    {
        static constexpr int headerSize = 512;
        static constexpr int rowCount = 0x29;   // u32
        static constexpr int rowSize = 0x2D;    // u16
        static constexpr int fieldCount = 0x2F; // u16
        static constexpr int firstFieldDef = 0x200;
        static constexpr int fieldDefSize = 768;
        static constexpr int defIndex = 0x00;   // u16, from 1
        static constexpr int defNameSize = 0x02; // u8
        static constexpr int defName = 0x03;
        static constexpr int defType = 0xA4;    // u16
        static constexpr int defLength = 0xA6;  // u16
        static constexpr int defSize = 0xA9;    // u16
        static constexpr int defRowOffset = 0xAC; // u16
        static constexpr int rowDeleted = 0x00; // u16, 1 = deleted
        static constexpr int rowIndexA = 0x02;
        static constexpr int rowIndexB = 0x04;
        static constexpr int rowMarker = 0x16;  // u16 = 1
        static constexpr int rowHeaderSize = 0x18;
        static constexpr int blobBlock = 512;
        static constexpr int blobPrev = 0x00;   // i32
        static constexpr int blobNext = 0x04;   // i32
        static constexpr int blobLength = 0x08; // u16
        static constexpr int blobId = 0x0A;     // u32
        static constexpr int blobTotal = 0x0E;  // u32
        static constexpr int blobData = 0x12;
    };

private:
    struct FieldDef
    {
        QString name;
        Type type;
        int length;
        int offset;
        int size; // flag byte and value
    };
    struct Row
    {
        QVariantList values;
        bool deleted;
    };
    int rowBytes() const;

    QList<FieldDef> m_fields;
    QList<Row> m_rows;
    int m_blobBlockSize = Layout::blobBlock;
};
