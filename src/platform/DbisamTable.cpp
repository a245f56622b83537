#include "platform/DbisamTable.h"

#include "platform/Text.h"

#include <QDate>
#include <QFileInfo>
#include <QTime>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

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

// More fields than a table of the engine can have.
constexpr int kMaxFields = 1024;
// Encrypted definitions look like noise: nearly every byte value occurs in them, where plain
// ones hold little but zeros, names and small numbers.
constexpr int kNoiseByteValues = 160;

// Rows: the first word of the row header marks a deleted row.
constexpr quint16 kRowDeleted = 1;
constexpr int kRowFlagSize = 2;

// Memo file: fixed blocks; a block starts with its links and lengths, then its data. The row
// holds the memo's first block and its number, which its first block repeats.
constexpr qint64 kBlobBlockSize = 0x200;
constexpr int kBlobNextAt = 0x04;   // 4 bytes, block number
constexpr int kBlobLengthAt = 0x08; // 2 bytes, data in this block
constexpr int kBlobIdAt = 0x0A;     // 4 bytes, the memo's number (first block)
constexpr int kBlobTotalAt = 0x0E;  // 4 bytes, the whole value (first block)
constexpr int kBlobDataAt = 0x12;
// The block sizes the engine allows besides its usual 512, tried only to name the one a memo
// file was written with.
constexpr qint64 kOtherBlobBlockSizes[] = {64, 128, 256, 1024, 2048, 4096, 8192, 16384, 32768, 65536};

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

// Bytes the field takes in the row after its NULL flag: a string keeps a terminating zero.
int slotSize(const Field &f) { return valueSize(f) + (f.type == FieldType::String ? 1 : 0); }

[[noreturn]] void damaged(const QString &what) { throw Error(Error::Reason::Damaged, what); }

// The header's counts as a table of this layout can have them.
bool plausibleCounts(int fieldCount, int rowSize)
{
    return fieldCount > 0 && fieldCount <= kMaxFields && rowSize >= kRowFlagSize + 2 * fieldCount;
}

// A field definition as a table of this layout writes it: numbered in order, a plain name.
// Of a definition cut short, the bytes that are there.
bool plainDefinition(const uchar *d, int number, qint64 available = kFieldDefSize)
{
    if (available < kDefNameAt)
        return true;
    const int nameLength = d[kDefNameLengthAt];
    if (u16(d + kDefNumberAt) != number || nameLength == 0 || nameLength > kDefNameMax)
        return false;
    for (int k = 0; k < nameLength && kDefNameAt + k < available; ++k)
        if (d[kDefNameAt + k] < 0x20)
            return false;
    return true;
}

bool looksEncrypted(const uchar *from, qint64 size)
{
    bool seen[256] = {};
    int values = 0;
    for (qint64 i = 0; i < size && values < kNoiseByteValues; ++i)
        if (!std::exchange(seen[from[i]], true))
            ++values;
    return values >= kNoiseByteValues;
}

// A memo's bytes read as blocks of blockSize; nullopt when the chain does not hold together.
std::optional<QByteArray> memoChain(const QByteArray &blob, qint64 blockSize, quint32 first, quint32 id)
{
    const qint64 blocks = blob.size() / blockSize;
    const auto *data = reinterpret_cast<const uchar *>(blob.constData());
    QByteArray out;
    qint64 block = first;
    qint64 total = -1;
    // Each hop must land on a block of the file; a chain longer than the file has blocks loops.
    for (qint64 hops = 0; hops <= blocks; ++hops) {
        if (block <= 0 || block >= blocks)
            return std::nullopt;
        const uchar *b = data + block * blockSize;
        const int length = u16(b + kBlobLengthAt);
        if (length > blockSize - kBlobDataAt)
            return std::nullopt;
        if (total < 0) {
            // A block of another memo, or no memo's first block: the blocks are not where the
            // row says, as when the file was written with other blocks than these.
            if (id != 0 && u32(b + kBlobIdAt) != id)
                return std::nullopt;
            total = u32(b + kBlobTotalAt);
        }
        out.append(reinterpret_cast<const char *>(b + kBlobDataAt), length);
        if (out.size() >= total) {
            out.truncate(total);
            return out;
        }
        block = u32(b + kBlobNextAt);
    }
    return std::nullopt;
}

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
    const auto cutShort = [] {
        throw Error(Error::Reason::Damaged, u"ファイルが途中で切れているか、壊れているので読めません。"_s);
    };
    // A file cut short inside its header still shows counts a table can have; a file of another
    // kind shows none.
    if (m_size < kHeaderSize) {
        if (m_size < kFieldCountAt + 2 || plausibleCounts(u16(m_data + kFieldCountAt), u16(m_data + kRowSizeAt)))
            cutShort();
        unknown();
    }

    m_headerRows = u32(m_data + kRowCountAt);
    m_rowSize = u16(m_data + kRowSizeAt);
    const int fieldCount = u16(m_data + kFieldCountAt);
    m_dataStart = kHeaderSize + kFieldDefSize * fieldCount;
    if (!plausibleCounts(fieldCount, m_rowSize))
        unknown();
    if (m_size < m_dataStart) {
        // Cut inside the field definitions: those that are there, and the start of the one cut
        // through, are plain.
        for (int i = 0; kHeaderSize + kFieldDefSize * i < m_size; ++i) {
            const qint64 at = kHeaderSize + kFieldDefSize * i;
            if (!plainDefinition(m_data + at, i + 1, qMin(kFieldDefSize, m_size - at)))
                unknown();
        }
        cutShort();
    }
    // The header's counts account for the whole file: its field definitions and rows are where
    // the layout puts them, whatever they hold.
    const bool frameFits = m_dataStart + m_headerRows * m_rowSize == m_size;

    bool scrambled = false; // numbering or names that no table of this layout has
    bool foreign = false;   // readable definitions this reader does not know
    for (int i = 0; i < fieldCount && !scrambled; ++i) {
        const uchar *d = m_data + kHeaderSize + kFieldDefSize * i;
        if (!plainDefinition(d, i + 1)) {
            scrambled = true;
            break;
        }
        const int nameLength = d[kDefNameLengthAt];
        Field f;
        f.name = Text::decodeCp932(QByteArray(reinterpret_cast<const char *>(d + kDefNameAt), nameLength)).trimmed();
        const quint16 type = u16(d + kDefTypeAt);
        f.type = FieldType(type);
        f.length = u16(d + kDefLengthAt);
        f.offset = u16(d + kDefOffsetAt);
        if (!knownType(type) || (f.type == FieldType::String && f.length == 0))
            foreign = true;
        m_fields.append(f);
    }
    if (scrambled && frameFits) {
        if (looksEncrypted(m_data + kHeaderSize, m_dataStart - kHeaderSize))
            throw Error(Error::Reason::Encrypted, u"暗号化されたテーブルファイルですので読めません。"_s);
        // A few bytes of the definitions changed, the rest as the layout has it.
        damaged(u"項目の定義が壊れているので読めません。"_s);
    }
    if (scrambled || foreign)
        unknown();

    // The fields fill the row one after the other, each where the one before ends, the last up
    // to the row's end: a definition that points elsewhere is damaged, and would read another
    // field's bytes as its own.
    int expected = m_fields.first().offset;
    if (expected < kRowFlagSize)
        damaged(u"項目 %1 の定義が壊れているので読めません。"_s.arg(m_fields.first().name));
    for (const Field &f : std::as_const(m_fields)) {
        if (f.offset != expected)
            damaged(u"項目 %1 の定義が壊れているので読めません（位置がほかの項目と重なるか、間が空いています）。"_s.arg(f.name));
        expected += 1 + slotSize(f);
    }
    if (expected != m_rowSize)
        damaged(u"項目 %1 の定義が壊れているので読めません（行の長さと合いません）。"_s.arg(m_fields.last().name));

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
    const quint32 id = u32(address + 4);
    if (first == 0)
        return {};
    if (!m_blobRead) {
        m_blobRead = true;
        QFile blb(QFileInfo(m_path).path() + u'/' + name() + u".blb"_s);
        if (blb.open(QIODevice::ReadOnly))
            m_blob = blb.readAll();
    }
    if (m_blob.size() / kBlobBlockSize == 0)
        damaged(u"メモのファイル %1.blb がないか、空です。"_s.arg(name()));
    if (std::optional<QByteArray> memo = memoChain(m_blob, kBlobBlockSize, first, id))
        return *memo;
    // Where the header of the memo file keeps its block size is not known to this reader: a file
    // written with other blocks is refused, named with the size its memos read with.
    for (const qint64 size : kOtherBlobBlockSizes)
        if (m_blob.size() % size == 0 && memoChain(m_blob, size, first, id))
            damaged(u"メモのファイル %1.blb のブロックの大きさが %2 バイトです。この変換で読めるのは 512 バイトのブロックだけです。"_s
                        .arg(name())
                        .arg(size));
    // No block size puts the memo's number where the row says: the number is not kept there by
    // this file, so its memos are read as the usual blocks without that check.
    if (std::optional<QByteArray> memo = memoChain(m_blob, kBlobBlockSize, first, 0))
        return *memo;
    damaged(u"メモのデータ（%1.blb の %2 番目のブロックから）が読み取れません。"_s.arg(name()).arg(first));
}

} // namespace Dbisam
