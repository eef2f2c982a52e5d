import unittest

from tools.farmserver.buffer import PackBuffer, WireError, STANDARD_SIZE


def packed(data):
    out = PackBuffer.from_bytes(data).pack_to_new()
    return out.data()


def unpacked(data):
    out = PackBuffer.from_bytes(data).unpack_to_new()
    return out.data()


FULL = bytes(range(1, 9))


class PackBufferTest(unittest.TestCase):
    def test_writes_past_end_store_nothing_but_advance(self):
        buf = PackBuffer(4)
        buf.write_uint16(0x0102).write_int32(0x7FFFFFFF).write_byte(9)
        self.assertEqual(buf.position, 7)
        self.assertEqual(buf.high_water, 4)
        self.assertTrue(buf.overflowed)
        self.assertEqual(bytes(buf.bytes), b"\x02\x01\x00\x00")

    def test_little_endian_round_trip(self):
        buf = PackBuffer(16)
        buf.write_uint16(0xFFFE).write_int32(-2).write_int64(-(1 << 40))
        buf.position = 0
        self.assertEqual(buf.read_int16(), -2)
        self.assertEqual(buf.read_int32(), -2)
        self.assertEqual(buf.read_int64(), -(1 << 40))
        buf.position = 0
        self.assertEqual(buf.read_uint16(), 0xFFFE)

    def test_reads_past_the_array_raise(self):
        buf = PackBuffer.from_bytes(b"\x01\x02\x03")
        buf.read_uint16()
        with self.assertRaises(WireError):
            buf.read_uint16()

    def test_view_and_read_into(self):
        array = bytearray(b"xxabcdyy")
        view = PackBuffer.view(array, 2, 4, 3)
        self.assertEqual(len(view), 3)
        target = bytearray(8)
        self.assertEqual(view.read_into(target, 1, 10), 3)
        self.assertEqual(bytes(target[:4]), b"\x00abc")
        self.assertEqual(PackBuffer.view(array, 2, 4, -1).high_water, 2)


class ZeroPackingTest(unittest.TestCase):
    def test_exact_vectors(self):
        seven = FULL + bytes.fromhex("0102030405060700")
        cases = [
            ("mixed group", bytes.fromhex("0800000003000200"), bytes.fromhex("51080302")),
            ("full then seven", seven, bytes.fromhex("ff01") + seven),
            ("lone full group at the end", bytes(8) + FULL, bytes.fromhex("00ff00") + FULL),
            ("padding to a group", b"\x01\x02\x03", bytes.fromhex("07010203")),
            ("all zero", bytes(16), bytes.fromhex("0000")),
            ("six nonzero without a run", bytes.fromhex("0102030405060000"),
             bytes.fromhex("3f010203040506")),
            ("six nonzero extend a run", FULL + bytes.fromhex("0102030405060000"),
             bytes.fromhex("ff01") + FULL + bytes.fromhex("0102030405060000")),
            ("run closed by a sparse group", FULL + bytes(8),
             bytes.fromhex("ff00") + FULL + b"\x00"),
            ("nothing", b"", b""),
        ]
        for name, source, expected in cases:
            with self.subTest(name):
                self.assertEqual(packed(source).hex(), expected.hex())
                self.assertEqual(unpacked(expected), source + bytes(-len(source) % 8))

    def test_run_splits_at_256_groups(self):
        source = FULL * 257
        result = packed(source)
        self.assertEqual(result[:2], b"\xff\xff")
        self.assertEqual(result[2:2 + 2048], FULL * 256)
        self.assertEqual(result[2050:], b"\xff\x00" + FULL)
        self.assertEqual(unpacked(result), source)

    def test_pack_to_new_retries_with_the_needed_size(self):
        source = FULL * 300
        out = PackBuffer.from_bytes(source).pack_to_new()
        self.assertGreater(out.end, STANDARD_SIZE)
        self.assertEqual(out.end % 8, 0)
        self.assertEqual(unpacked(out.data()), source)

    def test_pack_into_small_destination_reports_failure_and_needed_size(self):
        dest = PackBuffer(4)
        self.assertFalse(PackBuffer.from_bytes(FULL * 2).pack(dest))
        self.assertEqual(dest.position, 18)

    def test_unpack_large_output_retries_with_exact_size(self):
        source = b"\x00" * 400  # each tag byte expands to 8 zero bytes
        out = PackBuffer.from_bytes(source).unpack_to_new()
        self.assertEqual(out.end, 3200)
        self.assertEqual(out.data(), bytes(3200))

    def test_truncated_input_fails(self):
        cases = [
            ("run missing its count", b"\xff"),
            ("run shorter than named", b"\xff\x01" + FULL),
            ("run ending one byte short", b"\xff\x00" + FULL[:7]),
            ("bitmap naming missing bytes", b"\x03\x01"),
        ]
        for name, data in cases:
            with self.subTest(name), self.assertRaises(WireError):
                PackBuffer.from_bytes(data).unpack_to_new()

    def test_round_trip_of_varied_data(self):
        # A deterministic mix of sparse, dense and partly dense groups.
        data = bytearray()
        seed = 12345
        for i in range(3000):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            data.append((seed >> 16) & 0xFF if (i // 40) % 3 else ((seed >> 16) & 0xFF) * (seed % 3 == 0))
        self.assertEqual(unpacked(packed(bytes(data))), bytes(data) + bytes(-len(data) % 8))


if __name__ == "__main__":
    unittest.main()
