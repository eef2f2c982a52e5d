#pragma once

// The kit's small table service protocol: a client updates or removes its row in a named table and queries a
// whole table; the answer is the table itself. Both ends are ours. Every count and length read from the wire
// is checked against the bytes that remain before anything is taken for it.

#include "Platform/Net/NetBitStream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace net
{
enum : uint8_t
{
    kIdTableRowUpdate = 75,
    kIdTableRowRemoval = 76,
    kIdTableQuery = 77,
    kIdTableQueryResult = 78,
    kIdTableUnknown = 79,
    kIdTableWrongPassword = 80,
};

struct TableCell
{
    enum Kind : uint8_t { kEmpty = 0, kNumeric = 1, kText = 2, kBinary = 3 };
    Kind kind = kEmpty;
    double number = 0.0;
    std::string bytes;  // text (without terminator) or binary

    static TableCell Numeric(double value) { return TableCell{kNumeric, value, {}}; }
    static TableCell Text(std::string text) { return TableCell{kText, 0.0, std::move(text)}; }
    static TableCell Binary(std::string data) { return TableCell{kBinary, 0.0, std::move(data)}; }
    bool operator==(const TableCell& other) const
    {
        return kind == other.kind && number == other.number && bytes == other.bytes;
    }
};
typedef std::vector<TableCell> TableRow;

struct Table
{
    std::vector<TableRow> rows;
};

// A cell's bytes are at most this long; a longer one is cut.
constexpr size_t kMaxTableCellBytes = 0xFFFF;

void WriteTable(BitStream& stream, const Table& table);
// The table from the bytes (after the message identifier); false when they do not hold a whole table.
bool ReadTable(const uint8_t* data, size_t size, Table& table);

// A row update (rowID -1: a new row), a row removal or a query of the named table.
struct TableRequest
{
    uint8_t id = kIdTableQuery;
    uint8_t version[3] = {0, 0, 0};
    std::string table;
    std::string password;
    int32_t rowID = -1;
    uint8_t updateMode = 0;
    TableRow cells;  // row updates only
    // Row updates only: the name of each cell's column, in cell order (none, or one per cell).
    std::vector<std::string> columnNames;
};
void WriteTableRequest(BitStream& stream, const TableRequest& request);
// The request from a whole packet (its identifier first); false when malformed.
bool ReadTableRequest(const uint8_t* data, size_t size, TableRequest& request);
}  // namespace net
