#include "platform/DbisamTable.h"

#include "platform/Text.h"

#include <QDate>
#include <QFileInfo>
#include <QTime>
#include <QtEndian>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace Dbisam {

namespace {

// File header.
constexpr qint64 kHeaderSize = 0x200;
constexpr int kRowCountAt = 0x29;  // 4 bytes
constexpr int kRowSizeAt = 0x2D;   // 2 bytes
constexpr int kFieldCountAt = 0x2F; // 2 bytes

// Field definitions, one after the other from the end of the header.
constexpr qint64 kFieldDefSize = 0x300;
constexpr int kDefNumberAt = 0x00;     // 2 bytes, from 1
constexpr int kDefNameLengthAt = 0x02; // 1 byte
constexpr int kDefNameAt = 0x03;
constexpr int kDefTypeAt = 0xA4;   // 2 bytes
constexpr int kDefLengthAt = 0xA6; // 2 bytes
constexpr int kDefOffsetAt = 0xAC; // 2 bytes
constexpr int kDefNameMax = kDefTypeAt - kDefNameAt; // the name runs up to the type

// Rows: the first word of the row header marks a deleted row.
constexpr quint16 kRowDeleted = 1;
constexpr int kRowFlagSize = 2;

// Memo file: fixed blocks; a block starts with its links and lengths, then its data.
constexpr qint64 kBlobBlockSize = 0x200;
constexpr int kBlobNextAt = 0x04;   // 4 bytes, block number
constexpr int kBlobLengthAt = 0x08; // 2 bytes, data in this block
constexpr int kBlobTotalAt = 0x0E;  // 4 bytes, the whole value (first block)
constexpr int kBlobDataAt = 0x12;

constexpr qint64 kMsPerDay = 86400000;

quint16 u16(const uchar *p) { return qFromLittleEndian<quint16>(p); }
quint32 u32(const uchar *p) { return qFromLittleEndian<quint32>(p); }
qint32 i32(const uchar *p) { return qFromLittleEndian<qint32>(p); }
qint16 i16(const uchar *p) { return qFromLittleEndian<qint16>(p); }
double f64(const uchar *p)
{
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

bool knownType(quint16 t)
{
    switch (FieldType(t)) {
    case FieldType::String:
    case FieldType::Date:
    case FieldType::Blob:
    case FieldType::Boolean:
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Float:
    case FieldType::Time:
    case FieldType::Timestamp:
    case FieldType::Currency:
    case FieldType::Memo:
    case FieldType::AutoInc:
        return true;
    }
    return false;
}

// Bytes of the value after the NULL flag.
int valueSize(const Field &f)
{
    switch (f.type) {
    case FieldType::String: return f.length;
    case FieldType::Boolean: return 1;
    case FieldType::SmallInt: return 2;
    case FieldType::Date:
    case FieldType::Integer:
    case FieldType::Time:
    case FieldType::AutoInc: return 4;
    case FieldType::Blob:
    case FieldType::Memo:
    case FieldType::Float:
    case FieldType::Timestamp:
    case FieldType::Currency: return 8;
    }
    return 0;
}

QDate dayNumberToDate(qint64 day)
{
    // Day 1 is 0001-01-01.
    return QDate::fromJulianDay(QDate(1, 1, 1).toJulianDay() + day - 1);
}

QString numberText(double v)
{
    // Plain decimals with up to 15 significant digits, as the engine shows a float.
    return QString::number(v, 'g', 15);
}

[[noreturn]] void damaged(const QString &what) { throw Error(Error::Reason::Damaged, what); }

} // namespace

Table::Table(const QString &datFile) : m_path(datFile), m_file(datFile)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw Error(Error::Reason::Unreadable, u"ファイルを開けません。"_s);
    m_size = m_file.size();
    if (m_size > 0)
        m_data = m_file.map(0, m_size);
    if (!m_data && m_size > 0) {
        m_bytes = m_file.readAll();
        m_data = reinterpret_cast<const uchar *>(m_bytes.constData());
    }
    const auto unknown = [] {
        throw Error(Error::Reason::UnknownVersion, u"この変換で読める形式のテーブルファイルではありません。"_s);
    };
    if (m_size < kHeaderSize)
        unknown();

    m_headerRows = u32(m_data + kRowCountAt);
    m_rowSize = u16(m_data + kRowSizeAt);
    const int fieldCount = u16(m_data + kFieldCountAt);
    m_dataStart = kHeaderSize + kFieldDefSize * fieldCount;
    if (fieldCount == 0 || m_rowSize <= kRowFlagSize || m_size < m_dataStart)
        unknown();
    // The header's counts account for the whole file: its field definitions and rows are where
    // the layout puts them, whatever they hold.
    const bool frameFits = m_dataStart + m_headerRows * m_rowSize == m_size;

    bool scrambled = false; // numbering or names that no table of this layout has
    bool foreign = false;   // readable definitions this reader does not know
    for (int i = 0; i < fieldCount && !scrambled; ++i) {
        const uchar *d = m_data + kHeaderSize + kFieldDefSize * i;
        const int nameLength = d[kDefNameLengthAt];
        if (u16(d + kDefNumberAt) != i + 1 || nameLength == 0 || nameLength > kDefNameMax) {
            scrambled = true;
            break;
        }
        for (int k = 0; k < nameLength; ++k)
            if (d[kDefNameAt + k] < 0x20)
                scrambled = true;
        Field f;
        f.name = Text::decodeCp932(QByteArray(reinterpret_cast<const char *>(d + kDefNameAt), nameLength)).trimmed();
        const quint16 type = u16(d + kDefTypeAt);
        f.type = FieldType(type);
        f.length = u16(d + kDefLengthAt);
        f.offset = u16(d + kDefOffsetAt);
        if (!knownType(type) || (f.type == FieldType::String && f.length == 0) || f.offset < kRowFlagSize
            || f.offset + 1 + valueSize(f) > m_rowSize)
            foreign = true;
        m_fields.append(f);
    }
    if (scrambled && frameFits)
        throw Error(Error::Reason::Encrypted, u"暗号化されたテーブルファイルですので読めません。"_s);
    if (scrambled || foreign)
        unknown();

    m_slots = (m_size - m_dataStart) / m_rowSize;
    for (qint64 s = 0; s < m_slots; ++s)
        if (u16(row(s)) != kRowDeleted)
            ++m_liveRows;
}

Table::~Table() = default;

QString Table::fileName() const { return QFileInfo(m_path).fileName(); }

QString Table::name() const { return QFileInfo(m_path).completeBaseName(); }

QStringList Table::fieldNames() const
{
    QStringList names;
    for (const Field &f : m_fields)
        names << f.name;
    return names;
}

const uchar *Table::row(qint64 slot) const { return m_data + m_dataStart + slot * m_rowSize; }

bool Table::next()
{
    for (;;) {
        ++m_slot;
        if (m_slot >= m_slots) {
            m_slot = m_slots;
            // A part of a row after the last whole one, or fewer rows than the header counts.
            if ((m_size - m_dataStart) % m_rowSize != 0 || m_headerRows > m_slots) {
                m_recNo = m_liveRows + 1;
                damaged(u"ファイルが途中で切れています。"_s);
            }
            return false;
        }
        if (u16(row(m_slot)) != kRowDeleted) {
            ++m_recNo;
            return true;
        }
    }
}

bool Table::isNull(int field) const
{
    if (m_slot < 0 || m_slot >= m_slots)
        return true;
    return row(m_slot)[m_fields.at(field).offset] == 0;
}

QString Table::asString(int field) const
{
    if (isNull(field))
        return {};
    const Field &f = m_fields.at(field);
    const uchar *v = row(m_slot) + f.offset + 1;
    switch (f.type) {
    case FieldType::String: {
        const auto *c = reinterpret_cast<const char *>(v);
        return Text::decodeCp932(QByteArray(c, int(qstrnlen(c, f.length))));
    }
    case FieldType::Boolean:
        return v[0] ? u"True"_s : u"False"_s;
    case FieldType::SmallInt:
        return QString::number(i16(v));
    case FieldType::Integer:
    case FieldType::AutoInc:
        return QString::number(i32(v));
    case FieldType::Float:
    case FieldType::Currency: {
        const double d = f64(v);
        if (!std::isfinite(d))
            damaged(u"%1 の数値が正しくありません。"_s.arg(f.name));
        return numberText(d);
    }
    case FieldType::Date: {
        const QDate d = dayNumberToDate(i32(v));
        if (i32(v) < 1 || !d.isValid())
            damaged(u"%1 の日付が正しくありません。"_s.arg(f.name));
        return d.toString(u"yyyy/MM/dd"_s);
    }
    case FieldType::Time: {
        const qint32 ms = i32(v);
        if (ms < 0 || ms >= kMsPerDay)
            damaged(u"%1 の時刻が正しくありません。"_s.arg(f.name));
        return QTime::fromMSecsSinceStartOfDay(ms).toString(u"HH:mm:ss"_s);
    }
    case FieldType::Timestamp: {
        const double total = f64(v);
        if (!std::isfinite(total) || total < kMsPerDay || total > 1e15)
            damaged(u"%1 の日時が正しくありません。"_s.arg(f.name));
        const qint64 ms = qint64(std::llround(total));
        const QDate d = dayNumberToDate(ms / kMsPerDay);
        const QTime t = QTime::fromMSecsSinceStartOfDay(int(ms % kMsPerDay));
        if (!d.isValid())
            damaged(u"%1 の日時が正しくありません。"_s.arg(f.name));
        if (t.msecsSinceStartOfDay() < 1000)
            return d.toString(u"yyyy/MM/dd"_s);
        return d.toString(u"yyyy/MM/dd"_s) + u' ' + t.toString(u"HH:mm:ss"_s);
    }
    case FieldType::Blob:
    case FieldType::Memo:
        return Text::decodeCp932(readBlob(v));
    }
    return {};
}

QByteArray Table::readBlob(const uchar *address) const
{
    const quint32 first = u32(address);
    if (first == 0)
        return {};
    if (!m_blobRead) {
        m_blobRead = true;
        QFile blb(QFileInfo(m_path).path() + u'/' + name() + u".blb"_s);
        if (blb.open(QIODevice::ReadOnly))
            m_blob = blb.readAll();
    }
    const qint64 blocks = m_blob.size() / kBlobBlockSize;
    if (blocks == 0)
        damaged(u"メモのファイル %1.blb がないか、空です。"_s.arg(name()));
    const auto *data = reinterpret_cast<const uchar *>(m_blob.constData());
    QByteArray out;
    qint64 block = first;
    qint64 total = -1;
    // Each hop must land on a block of the file; a chain longer than the file has blocks loops.
    for (qint64 hops = 0; hops <= blocks; ++hops) {
        if (block <= 0 || block >= blocks)
            break;
        const uchar *b = data + block * kBlobBlockSize;
        const int length = u16(b + kBlobLengthAt);
        if (length > kBlobBlockSize - kBlobDataAt)
            break;
        if (total < 0)
            total = u32(b + kBlobTotalAt);
        out.append(reinterpret_cast<const char *>(b + kBlobDataAt), length);
        if (out.size() >= total) {
            out.truncate(total);
            return out;
        }
        block = u32(b + kBlobNextAt);
    }
    damaged(u"メモのデータ（%1.blb の %2 番目のブロックから）が読み取れません。"_s.arg(name()).arg(first));
}

} // namespace Dbisam
