/*
 * Turns the table protocol's messages into bytes and back. A whole table goes through WriteTable
 * and ReadTable and a client's request through WriteTableRequest and ReadTableRequest, both built
 * on the same row and byte-string helpers. Each writer and its reader must keep the same field
 * order, because the format has no field tags. Writers cut over-long strings, rows and name lists
 * to what a 16-bit count can hold; readers compare each count with the unread bits before they
 * allocate.
 */
#include "Platform/Net/NetHostTable.h"

namespace net
{
namespace
{
void WriteTableBytes(BitStream& stream, const std::string& bytes)
{
    // The cut comes before the cast, so the length on the wire matches the bytes that follow: a
    // 70000-byte string goes out as 65535 and its first 65535 bytes.
    const size_t length = bytes.size() < kMaxTableCellBytes ? bytes.size() : kMaxTableCellBytes;
    stream.WriteU16(static_cast<uint16_t>(length));
    stream.WriteBytes(bytes.data(), length);
}

bool ReadTableBytes(BitStream& stream, std::string& bytes)
{
    uint16_t length = 0;
    // The division rounds down to whole bytes: with 39 bits left, 39 / 8 = 4, so a length of 5
    // fails before bytes is resized.
    if (!stream.ReadU16(length) || stream.UnreadBits() / 8 < length)
        return false;
    bytes.resize(length);
    return length == 0 || stream.ReadBytes(bytes.data(), length);
}

void WriteTableRow(BitStream& stream, const TableRow& row)
{
    const size_t count = row.size() < 0xFFFF ? row.size() : 0xFFFF;
    stream.WriteU16(static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i)
    {
        const TableCell& cell = row[i];
        // The kind goes out even for an empty cell, which adds nothing else. The text "abc" takes
        // 1 + 2 + 3 = 6 bytes.
        stream.WriteU8(cell.kind);
        if (cell.kind == TableCell::kNumeric)
            stream.WriteDouble(cell.number);
        else if (cell.kind == TableCell::kText || cell.kind == TableCell::kBinary)
            WriteTableBytes(stream, cell.bytes);
    }
}

bool ReadTableRow(BitStream& stream, TableRow& row)
{
    uint16_t count = 0;
    // Every cell takes at least its kind byte.
    if (!stream.ReadU16(count) || stream.UnreadBits() / 8 < count)
        return false;
    row.assign(count, TableCell());
    for (TableCell& cell : row)
    {
        uint8_t kind = 0;
        if (!stream.ReadU8(kind))
            return false;
        switch (kind)
        {
        case TableCell::kEmpty:
            break;
        case TableCell::kNumeric:
            if (!stream.ReadDouble(cell.number))
                return false;
            break;
        case TableCell::kText:
        case TableCell::kBinary:
            if (!ReadTableBytes(stream, cell.bytes))
                return false;
            break;
        // An unknown kind fails the row, since without its payload size the next cell can't be
        // found.
        default:
            return false;
        }
        cell.kind = static_cast<TableCell::Kind>(kind);
    }
    return true;
}
}  // namespace

void WriteTable(BitStream& stream, const Table& table)
{
    stream.WriteU32(static_cast<uint32_t>(table.rows.size()));
    for (const TableRow& row : table.rows)
        WriteTableRow(stream, row);
}

bool ReadTable(const uint8_t* data, size_t size, Table& table)
{
    table.rows.clear();
    BitStream stream(data, size);
    uint32_t count = 0;
    // Every row takes at least its two count bytes.
    if (!stream.ReadU32(count) || stream.UnreadBits() / 16 < count)
        return false;
    // The check above bounds this allocation: 100 bytes after the count allow at most 50 rows.
    table.rows.resize(count);
    for (TableRow& row : table.rows)
        if (!ReadTableRow(stream, row))
        {
            // Unlike ReadTableRequest, a failure here leaves no partly read rows behind.
            table.rows.clear();
            return false;
        }
    return true;
}

void WriteTableRequest(BitStream& stream, const TableRequest& request)
{
    stream.WriteU8(request.id);
    stream.WriteBytes(request.version, sizeof request.version);
    WriteTableBytes(stream, request.table);
    WriteTableBytes(stream, request.password);
    stream.WriteI32(request.rowID);
    stream.WriteU8(request.updateMode);
    if (request.id == kIdTableRowUpdate)
    {
        WriteTableRow(stream, request.cells);
        const size_t count = request.columnNames.size() < 0xFFFF ? request.columnNames.size() : 0xFFFF;
        stream.WriteU16(static_cast<uint16_t>(count));
        for (size_t i = 0; i < count; ++i)
            WriteTableBytes(stream, request.columnNames[i]);
    }
}

bool ReadTableRequest(const uint8_t* data, size_t size, TableRequest& request)
{
    // Clears what an earlier read left. After a false return the request may be partly filled.
    request = TableRequest();
    BitStream stream(data, size);
    if (!stream.ReadU8(request.id) || !stream.ReadBytes(request.version, sizeof request.version) ||
        !ReadTableBytes(stream, request.table) || !ReadTableBytes(stream, request.password) ||
        !stream.ReadI32(request.rowID) || !stream.ReadU8(request.updateMode))
        return false;
    if (request.id == kIdTableRowUpdate)
    {
        uint16_t count = 0;
        // Every name takes at least its two length bytes.
        if (!ReadTableRow(stream, request.cells) || !stream.ReadU16(count) || stream.UnreadBits() / 16 < count)
            return false;
        request.columnNames.resize(count);
        for (std::string& name : request.columnNames)
            if (!ReadTableBytes(stream, name))
                return false;
        return true;
    }
    // Removals and queries end with the update mode; other identifiers are refused here.
    return request.id == kIdTableRowRemoval || request.id == kIdTableQuery;
}
}  // namespace net
