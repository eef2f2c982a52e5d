import unittest

from tools.farmserver.buffer import PackBuffer, WireError
from tools.farmserver.codec import DecodeError, EncodeError
from tools.farmserver.schema import ProtocolSchema
from tools.farmserver.tree import Int64

SCHEMA = """
.Item {
    id 0 : integer
    name 1 : string
}
.All {
    a 0 : integer
    b 1 : boolean
    c 2 : string
    d 3 : Item
    e 4 : *integer
    f 5 : *boolean
    g 6 : *string
    h 7 : *Item
    k 8 : *Item(id)
}
.Gap {
    first 0 : integer
    fourth 3 : integer
}
.Late {
    two 2 : integer
}
.One {
    one 1 : integer
}
.Descending {
    b 1 : integer
    a 0 : integer
}
.Node {
    next 0 : Node
    value 1 : integer
}
"""


class CodecTest(unittest.TestCase):
    def setUp(self):
        self.schema = ProtocolSchema(SCHEMA)
        self.codec = self.schema.codec

    def encode(self, type_name, tree):
        buf = self.codec.encode_to_new(type_name, tree)
        self.assertIsNotNone(buf, "encoding failed")
        return buf.data()

    def decode(self, type_name, data):
        return self.codec.decode(type_name, PackBuffer.from_bytes(data))

    def test_exact_encodings(self):
        cases = [
            ("zero is the inline word 2", "All", {"a": 0}, "0100" "0200"),
            ("0x7FFE is inline 0xFFFE", "All", {"a": 0x7FFE}, "0100" "feff"),
            ("0x7FFF is a data part", "All", {"a": 0x7FFF}, "0100" "0000" "04000000" "ff7f0000"),
            ("-1 is a data part", "All", {"a": -1}, "0100" "0000" "04000000" "ffffffff"),
            ("a small 64-bit value", "All", {"a": Int64(1)},
             "0100" "0000" "08000000" "0100000000000000"),
            ("a large value is 64-bit", "All", {"a": 1 << 40},
             "0100" "0000" "08000000" "0000000000010000"),
            ("tags 0 and 3", "Gap", {"first": 0, "fourth": 5}, "0300" "0200" "0300" "0c00"),
            ("first tag 2 after skip 3", "Late", {"two": 1}, "0200" "0300" "0400"),
            ("first tag 1 after skip 1", "One", {"one": 1}, "0200" "0100" "0400"),
            ("true", "All", {"b": True}, "0200" "0100" "0400"),
            ("false", "All", {"b": False}, "0200" "0100" "0200"),
            ("string", "All", {"c": "hé"}, "0200" "0300" "0000" "03000000" "68c3a9"),
            ("nested struct", "All", {"d": {"id": 7, "name": "x"}},
             "0200" "0500" "0000" "0b000000" "0200" "1000" "0000" "01000000" "78"),
            ("empty integer array", "All", {"e": []}, "0200" "0700" "0000" "01000000" "04"),
            ("integer array", "All", {"e": [1, -2]},
             "0200" "0700" "0000" "09000000" "04" "01000000" "feffffff"),
            ("one 64-bit element widens all", "All", {"e": [1, Int64(2)]},
             "0200" "0700" "0000" "11000000" "08" "0100000000000000" "0200000000000000"),
            ("boolean array", "All", {"f": [True, False]},
             "0200" "0900" "0000" "02000000" "0100"),
            ("string array", "All", {"g": ["ab", ""]},
             "0200" "0b00" "0000" "0a000000" "02000000" "6162" "00000000"),
            ("struct array", "All", {"h": [{"id": 1}, None]},
             "0200" "0d00" "0000" "0e000000" "04000000" "0100" "0400" "02000000" "0000"),
            ("keyed array writes no keys", "All", {"k": {5: {"id": 5}}},
             "0200" "0f00" "0000" "08000000" "04000000" "0100" "0c00"),
            ("none is an empty struct", "All", None, "0000"),
            ("fields of the wrong kind are left out", "All",
             {"a": "1", "b": 1, "c": 2, "d": "x", "e": 3, "extra": 1}, "0000"),
        ]
        for name, type_name, tree, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.encode(type_name, tree).hex(), expected)

    def test_decodings(self):
        cases = [
            ("round trip of every field kind", "All",
             {"a": -5, "b": True, "c": "text", "d": {"id": 1, "name": "n"},
              "e": [0, 70000], "f": [False, True], "g": ["x", "yz"],
              "h": [{"id": 1}, {"name": "two"}], "k": {3: {"id": 3, "name": "c"}}}),
            ("64-bit values stay 64-bit", "All", {"a": Int64(3), "e": [Int64(-1), Int64(4)]}),
        ]
        for name, type_name, tree in cases:
            with self.subTest(name):
                decoded = self.decode(type_name, self.encode(type_name, tree))
                self.assertEqual(decoded, tree)
                self.assertEqual(type(decoded["a"]), type(tree["a"]))

    def test_types_of_another_schema_code_alike(self):
        # A session opened by one schema's protocol is answered through the
        # other schema's codec.
        other = ProtocolSchema(SCHEMA).codec
        tree = {"a": 1, "b": True, "c": "c", "e": [2], "h": [{"id": 3}]}
        data = self.encode("All", tree)
        self.assertEqual(other.encode_to_new(self.schema.get_type("All"), tree).data(), data)
        self.assertEqual(other.decode(self.schema.get_type("All"), PackBuffer.from_bytes(data)), tree)

    def test_decoding_edge_cases(self):
        cases = [
            ("every even word but 2 is true", "All", "0200" "0100" "0600", {"b": True}),
            ("an empty struct is none", "All", "0000", None),
            ("a width byte alone is none", "All", "0200" "0700" "0000" "01000000" "04", {"e": None}),
            ("a bad width without elements", "All", "0200" "0700" "0000" "01000000" "03", {"e": None}),
            ("an empty nested struct", "All", "0200" "0500" "0000" "02000000" "0000", {"d": None}),
        ]
        for name, type_name, data, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.decode(type_name, bytes.fromhex(data)), expected)

    def test_malformed_input_fails_cleanly(self):
        cases = [
            ("tag the type lacks", "0200" "1100" "0200"),
            ("inline value for a string", "0200" "0300" "0200"),
            ("inline value for an array", "0200" "0700" "0200"),
            ("integer of 3 bytes", "0100" "0000" "03000000" "010203"),
            ("boolean in a data part", "0200" "0100" "0000" "01000000" "01"),
            ("integer width 3", "0200" "0700" "0000" "05000000" "03" "01020304"),
            ("string past the data", "0200" "0300" "0000" "64000000" "616263"),
            ("negative data length", "0200" "0300" "0000" "ffffffff"),
            ("negative element length", "0200" "0b00" "0000" "04000000" "feffffff"),
            ("element past the data", "0200" "0b00" "0000" "08000000" "20000000" "6162"),
            ("truncated header", "0300" "0200"),
            ("nothing at all", ""),
            ("keyed element without its key", "0200" "0f00" "0000" "06000000" "02000000" "0000"),
        ]
        for name, data in cases:
            with self.subTest(name), self.assertRaises(WireError):
                self.decode("All", bytes.fromhex(data))

    def test_fields_of_a_type_that_never_resolved(self):
        schema = ProtocolSchema(".A {\n    x 0 : Missing\n    y 1 : integer\n}\n")
        codec = schema.codec
        self.assertEqual(codec.encode_to_new("A", {"x": {"a": 1}, "y": 1}).data().hex(),
                         "0200" "0100" "0400")
        skipped = bytes.fromhex("0200" "0000" "0400" "03000000" "414243")
        self.assertEqual(codec.decode("A", PackBuffer.from_bytes(skipped)), {"y": 1})
        with self.assertRaises(DecodeError):
            codec.decode("A", PackBuffer.from_bytes(bytes.fromhex("0100" "0400")))

    def test_deep_nesting_is_refused(self):
        tree = {"value": 1}
        for _ in range(100):
            tree = {"next": tree}
        self.assertIsNone(self.codec.encode_to_new("Node", tree))
        # Hand-built chain of 100 nested structs, each "one data part".
        data = b""
        for _ in range(100):
            data = bytes.fromhex("0100" "0000") + len(data or b"\x00\x00").to_bytes(4, "little") + (data or b"\x00\x00")
        with self.assertRaises(DecodeError):
            self.decode("Node", data)

    def test_encoding_failures(self):
        self.assertIsNone(self.codec.encode_to_new("Descending", {"a": 1, "b": 2}))
        self.assertIsNotNone(self.codec.encode_to_new("Descending", {"b": 2}))
        self.assertIsNone(self.codec.encode_to_new("integer", {"a": 1}))
        self.assertIsNone(self.codec.encode_to_new("Missing", {"a": 1}))
        # A struct-array element that is no table encodes as an empty struct.
        self.assertIsNotNone(self.codec.encode_to_new("All", {"h": ["x"]}))

    def test_unreadable_array_elements_raise(self):
        cases = [
            ("text in an integer array", {"e": [1, "2"]}),
            ("boolean in an integer array", {"e": [True]}),
            ("integer in a boolean array", {"f": [1]}),
            ("integer in a string array", {"g": [1]}),
            ("text in a 64-bit array", {"e": [Int64(1), "x"]}),
        ]
        for name, tree in cases:
            with self.subTest(name), self.assertRaises(EncodeError):
                self.codec.encode_to_new("All", tree)

    def test_wide_arrays_convert_elements(self):
        data = self.encode("All", {"e": [Int64(1), "22", None, True]})
        self.assertEqual(self.decode("All", data), {"e": [1, 22, 0, 1]})

    def test_encoding_of_2051_bytes_fits_only_on_the_retry(self):
        # Word count, skip word, data word, length: 10 bytes before the text.
        buf = self.codec.encode_to_new("All", {"c": "x" * 2041})
        self.assertEqual(len(buf), 2051)
        self.assertEqual(buf.end, 2056)
        self.assertIsNone(self.codec.encode_to_new("All", {"c": "x" * 1000000}))


if __name__ == "__main__":
    unittest.main()
