/*
 * Builds table images in memory from fields and rows added beforehand, then writes them to disk.
 * addField lays each field out after the previous one in a fixed-size row, and addRow queues the
 * values. dat() produces a header with one definition per field followed by one row per added row,
 * and blb() produces the memo file as chains of blocks. Both number memo blocks by walking rows
 * and memo fields in the same order, which is how a row's stored address matches its memo. save()
 * writes the files under the given base name.
 */
#include "DbisamWriter.h"

#include "platform/Text.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTime>
#include <QtEndian>
#include <cstring>

namespace {

using L = DbisamWriter::Layout;

// Every integer goes into the images little-endian.
void put16(QByteArray &b, int at, quint16 v) { qToLittleEndian<quint16>(v, b.data() + at); }
void put32(QByteArray &b, int at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); }
void putDouble(QByteArray &b, int at, double v)
{
    quint64 bits;
    // The double's bits are copied out through memcpy and stored little-endian like the integers.
    std::memcpy(&bits, &v, sizeof bits);
    qToLittleEndian<quint64>(bits, b.data() + at);
}

// Size of a value without the one-byte null flag that precedes it in a row. Every type not listed,
// Memo and Blob among them, takes 8 bytes.
int valueBytes(DbisamWriter::Type t, int length)
{
    switch (t) {
    case DbisamWriter::String: return length + 1; // with its terminating zero
    case DbisamWriter::Boolean: return 1;
    case DbisamWriter::SmallInt: return 2;
    case DbisamWriter::Date:
    case DbisamWriter::Integer:
    case DbisamWriter::Time:
    case DbisamWriter::AutoInc: return 4;
    default: return 8;
    }
}

// Days counted so that 1 January of the year 1 is day 1.
qint64 dayNumber(const QDate &d) { return QDate(1, 1, 1).daysTo(d) + 1; }

// Appends a memo to the .blb image in blocks of its own; returns its first block.
quint32 appendMemo(QByteArray &blb, const QByteArray &bytes, quint32 id, int blockSize)
{
    // Block 0 is the header, so no data block is ever numbered 0, and 0 can end a chain in
    // blobPrev or blobNext.
    if (blb.isEmpty())
        blb = QByteArray(blockSize, '\0'); // block 0: the file's own header
    const int room = blockSize - L::blobData;
    // The count rounds up and never drops below one, so an empty memo still gets a first block.
    // With room r, a memo of r+1 bytes takes two blocks, the second holding one byte.
    const int blocks = qMax<int>(1, int((bytes.size() + room - 1) / room));
    // blb holds whole blocks only, so its size divided by the block size is the next block number.
    const quint32 first = quint32(blb.size() / blockSize);
    for (int i = 0; i < blocks; ++i) {
        QByteArray block(blockSize, '\0');
        const quint32 number = first + quint32(i);
        const QByteArray part = bytes.mid(i * room, room);
        put32(block, L::blobPrev, i == 0 ? 0 : number - 1);
        put32(block, L::blobNext, i + 1 < blocks ? number + 1 : 0);
        put16(block, L::blobLength, quint16(part.size()));
        // Only the first block carries the memo's id and total length; later blocks carry just
        // their part and their links.
        if (i == 0) {
            put32(block, L::blobId, id);
            put32(block, L::blobTotal, quint32(bytes.size()));
        }
        block.replace(L::blobData, part.size(), part);
        blb.append(block);
    }
    return first;
}

} // namespace

void DbisamWriter::addField(const QString &name, Type type, int length)
{
    // Fields are packed in the order they are added. A String of length 10 takes its flag byte
    // plus 11 bytes, so the next field starts 12 bytes later.
    const int offset = m_fields.isEmpty() ? L::rowHeaderSize : m_fields.last().offset + m_fields.last().size;
    m_fields.append({name, type, length, offset, 1 + valueBytes(type, length)});
}

void DbisamWriter::addRow(const QVariantList &values, bool deleted) { m_rows.append({values, deleted}); }

int DbisamWriter::rowBytes() const
{
    // Same sum as in addField: the end of the last field, or the bare row header when there are no
    // fields.
    return m_fields.isEmpty() ? L::rowHeaderSize : m_fields.last().offset + m_fields.last().size;
}

bool DbisamWriter::hasMemo() const
{
    for (const FieldDef &f : m_fields)
        if (f.type == Memo || f.type == Blob)
            return true;
    return false;
}

QByteArray DbisamWriter::blb() const
{
    QByteArray out;
    quint32 id = 0;
    // Memo ids count from 1 across all rows. This loop must visit rows and fields in the same
    // order as dat(), or the block numbers stored in the rows will point at other memos.
    for (const Row &r : m_rows)
        for (int i = 0; i < m_fields.size(); ++i)
            if ((m_fields[i].type == Memo || m_fields[i].type == Blob) && !r.values.value(i).isNull())
                appendMemo(out, Text::encodeCp932(r.values.value(i).toString()), ++id, m_blobBlockSize);
    return out;
}

QByteArray DbisamWriter::dat() const
{
    const int rowSize = rowBytes();
    // The header is followed by one fixed-size definition per field, and the rows are appended
    // after those.
    QByteArray out(L::headerSize + L::fieldDefSize * m_fields.size(), '\0');
    put32(out, L::rowCount, quint32(m_rows.size()));
    put16(out, L::rowSize, quint16(rowSize));
    put16(out, L::fieldCount, quint16(m_fields.size()));
    for (int i = 0; i < m_fields.size(); ++i) {
        const FieldDef &f = m_fields[i];
        const int at = L::firstFieldDef + L::fieldDefSize * i;
        // Names are stored as Latin-1 with a one-byte length, and field numbers count from 1.
        const QByteArray name = f.name.toLatin1();
        put16(out, at + L::defIndex, quint16(i + 1));
        out[at + L::defNameSize] = char(name.size());
        out.replace(at + L::defName, name.size(), name);
        put16(out, at + L::defType, f.type);
        // Only a String keeps its declared length; defSize is the value's size without the flag
        // byte.
        put16(out, at + L::defLength, quint16(f.type == String ? f.length : 0));
        put16(out, at + L::defSize, quint16(valueBytes(f.type, f.length)));
        put16(out, at + L::defRowOffset, quint16(f.offset));
    }

    QByteArray memos; // addresses follow the order blb() writes them in
    quint32 id = 0;
    int rowNumber = 0;
    for (const Row &r : m_rows) {
        QByteArray row(rowSize, '\0');
        ++rowNumber;
        // Deleted rows are still written in full, with the deleted flag set. Both index words hold
        // the row's 1-based number.
        put16(row, L::rowDeleted, r.deleted ? 1 : 0);
        put16(row, L::rowIndexA, quint16(rowNumber));
        put16(row, L::rowIndexB, quint16(rowNumber));
        put16(row, L::rowMarker, 1);
        for (int i = 0; i < m_fields.size(); ++i) {
            const FieldDef &f = m_fields[i];
            const QVariant v = r.values.value(i);
            if (v.isNull())
                continue; // flag 0, value zero
            // A set flag byte marks the value as present, and the value starts right after it.
            row[f.offset] = 1;
            const int at = f.offset + 1;
            switch (f.type) {
            case String: {
                // Cutting to length bytes leaves the last byte of the length+1 slot zero, and that
                // byte serves as the terminator.
                const QByteArray s = Text::encodeCp932(v.toString()).left(f.length);
                row.replace(at, s.size(), s);
                break;
            }
            case Boolean: row[at] = v.toBool() ? 1 : 0; break;
            // Casting through qint16 or qint32 stores negative values in two's complement, so -1
            // becomes 0xffff.
            case SmallInt: put16(row, at, quint16(qint16(v.toInt()))); break;
            case Integer:
            case AutoInc: put32(row, at, quint32(qint32(v.toInt()))); break;
            case Float:
            case Currency: putDouble(row, at, v.toDouble()); break;
            case Date: put32(row, at, quint32(qint32(dayNumber(v.toDate())))); break;
            case Time: put32(row, at, quint32(v.toTime().msecsSinceStartOfDay())); break;
            case Timestamp: {
                const QDateTime dt = v.toDateTime();
                // Milliseconds counted from the start of day 0. For example, 2 January of year 1
                // at noon gives 2*86400000 + 43200000 = 216000000.
                putDouble(row, at, double(dayNumber(dt.date())) * 86400000.0 + dt.time().msecsSinceStartOfDay());
                break;
            }
            case Memo:
            case Blob: {
                // The local memos buffer repeats blb()'s layout only to learn the block numbers;
                // the row keeps the first block and the memo's id.
                const quint32 first = appendMemo(memos, Text::encodeCp932(v.toString()), ++id, m_blobBlockSize);
                put32(row, at, first);
                put32(row, at + 4, id);
                break;
            }
            }
        }
        out.append(row);
    }
    return out;
}

void DbisamWriter::save(const QString &folder, const QString &name) const
{
    // mkpath also creates any missing parent folders, and an existing file is truncated before it
    // is written.
    QDir().mkpath(folder);
    const auto write = [&](const QString &ext, const QByteArray &bytes) {
        QFile f(folder + QLatin1Char('/') + name + ext);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    };
    write(QStringLiteral(".dat"), dat());
    // The .blb file is written whenever a Memo or Blob field exists, even when all of its values
    // are null.
    if (hasMemo())
        write(QStringLiteral(".blb"), blb());
}
