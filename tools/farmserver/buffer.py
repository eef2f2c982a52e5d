"""The byte buffer that encoding, zero-packing and framing run through, and
the zero-packing itself.

Writes never store past ``end`` but always advance ``position``, so a run
into a buffer that is too small finishes and its final position tells the
size it needed; callers retry once with that size.  Reads are bounded by the
array and raise ``WireError`` past it.
"""

import struct

STANDARD_SIZE = 2050
GROUP = 8
RUN_TAG = 0xFF
MAX_RUN_GROUPS = 256


class WireError(Exception):
    """Malformed wire data: truncated input, a bad length or tag."""


def round_up8(n):
    return (n + 7) & ~7


class PackBuffer:
    __slots__ = ("bytes", "start", "end", "position", "high_water")

    def __init__(self, size=STANDARD_SIZE):
        if size < 0:
            raise ValueError("negative buffer size")
        self.bytes = bytearray(size)
        self.start = 0
        self.end = size
        self.position = 0
        self.high_water = 0

    @classmethod
    def view(cls, array, start, length, count):
        """A buffer over part of an existing array (shared, not copied)."""
        if start < 0 or length < 0 or start + length > len(array):
            raise ValueError("view outside the array")
        buf = cls.__new__(cls)
        buf.bytes = array
        buf.start = start
        buf.end = start + length
        buf.position = start
        buf.high_water = start + count if count >= 0 else start
        buf.high_water = min(buf.high_water, buf.end)
        return buf

    @classmethod
    def from_bytes(cls, data):
        """A buffer holding data, positioned at its start."""
        array = bytearray(data)
        return cls.view(array, 0, len(array), len(array))

    def reset(self):
        self.position = self.start
        self.high_water = self.start

    def __len__(self):
        return self.high_water - self.start

    def data(self):
        """The bytes from start to the high-water mark."""
        return bytes(self.bytes[self.start:self.high_water])

    @property
    def overflowed(self):
        return self.position > self.end

    def remaining(self):
        return self.end - self.position

    def fits(self, n):
        return self.position + n <= self.end

    def skip(self, n):
        """Advance the position as a write of n bytes would."""
        self._advance(n)
        return self

    def set_high_water(self, n):
        self.high_water = min(self.end, self.position + n)

    # -- writing ---------------------------------------------------------

    def _advance(self, width):
        self.position += width
        self.high_water = min(self.end, max(self.high_water, self.position))

    def write_bytes(self, data):
        width = len(data)
        if self.position + width <= self.end:
            self.bytes[self.position:self.position + width] = data
        self._advance(width)
        return self

    def write_byte(self, value):
        return self.write_bytes(bytes((value & 0xFF,)))

    def write_uint16(self, value):
        return self.write_bytes(struct.pack("<H", value & 0xFFFF))

    def write_int32(self, value):
        return self.write_bytes(struct.pack("<I", value & 0xFFFFFFFF))

    def write_int64(self, value):
        return self.write_bytes(struct.pack("<Q", value & 0xFFFFFFFFFFFFFFFF))

    # -- reading ---------------------------------------------------------

    def read_bytes(self, n):
        if n < 0 or self.position < 0 or self.position + n > len(self.bytes):
            raise WireError("read of %d bytes at %d runs past the data"
                            % (n, self.position - self.start))
        data = bytes(self.bytes[self.position:self.position + n])
        self.position += n
        return data

    def read_byte(self):
        return self.read_bytes(1)[0]

    def read_int16(self):
        return struct.unpack("<h", self.read_bytes(2))[0]

    def read_uint16(self):
        return struct.unpack("<H", self.read_bytes(2))[0]

    def read_int32(self):
        return struct.unpack("<i", self.read_bytes(4))[0]

    def read_int64(self):
        return struct.unpack("<q", self.read_bytes(8))[0]

    def read_into(self, array, offset, n):
        """Copy up to n bytes below the high-water mark; the number copied."""
        count = max(0, min(n, self.high_water - self.position))
        array[offset:offset + count] = self.bytes[self.position:self.position + count]
        self.position += count
        return count

    # -- zero-packing ----------------------------------------------------

    def pack(self, dest):
        """Zero-pack the bytes from start to the high-water mark into dest at
        its position.  True when dest did not overflow."""
        n = self.high_water - self.start
        padded = round_up8(n)
        if padded != n:
            if self.start + padded <= self.end:
                self.bytes[self.high_water:self.start + padded] = bytes(padded - n)
                source = memoryview(self.bytes)[self.start:self.start + padded]
            else:
                source = memoryview(bytes(self.bytes[self.start:self.high_water])
                                    + bytes(padded - n))
        else:
            source = memoryview(self.bytes)[self.start:self.high_water]

        def write_run(first_group, byte_count, at):
            # The run's space was reserved when it opened and grew; write it
            # there and come back to where packing had got to.
            here = dest.position
            dest.position = at
            body = bytes(source[first_group * GROUP:first_group * GROUP + byte_count])
            body += bytes(round_up8(len(body)) - len(body))
            dest.write_byte(RUN_TAG)
            dest.write_byte(len(body) // GROUP - 1)
            dest.write_bytes(body)
            dest.position = here

        run = 0
        run_group = 0
        run_at = 0
        for g in range(padded // GROUP):
            group = source[g * GROUP:(g + 1) * GROUP]
            nonzero = GROUP - group.tobytes().count(0)
            if nonzero == GROUP or (nonzero >= 6 and run):
                if not run:
                    run, run_group, run_at = 1, g, dest.position
                    dest.skip(2 + GROUP)
                else:
                    run += 1
                    dest.skip(GROUP)
                    if run == MAX_RUN_GROUPS:
                        write_run(run_group, run * GROUP, run_at)
                        run = 0
                continue
            if run:
                write_run(run_group, run * GROUP, run_at)
                run = 0
            bitmap = 0
            kept = bytearray()
            for i, b in enumerate(group):
                if b:
                    bitmap |= 1 << i
                    kept.append(b)
            dest.write_byte(bitmap)
            dest.write_bytes(kept)
        if run:
            # A longer final run covers the rest of the unpadded data.
            length = GROUP if run == 1 else n - run_group * GROUP
            write_run(run_group, length, run_at)
        return not dest.overflowed

    def pack_to_new(self):
        """Pack into a new buffer: 2050 bytes first, then once more with the
        size needed.  None when neither fits."""
        saved = self.position
        dest = PackBuffer(STANDARD_SIZE)
        if self.pack(dest):
            return dest
        needed = dest.position
        self.position = saved
        dest = PackBuffer(round_up8(needed))
        return dest if self.pack(dest) else None

    def unpack(self, dest):
        """Expand zero-packed bytes (start to high-water) into dest.  Raises
        WireError on truncated input; False when dest overflowed."""
        src = self.bytes
        i = self.start
        stop = self.high_water
        while i < stop:
            tag = src[i]
            i += 1
            if tag == RUN_TAG:
                if i >= stop:
                    raise WireError("packed data ends inside a run header")
                size = (src[i] + 1) * GROUP
                if stop - i < size + 1:
                    raise WireError("a run names %d bytes but %d remain"
                                    % (size, stop - i - 1))
                dest.write_bytes(src[i + 1:i + 1 + size])
                i += 1 + size
                continue
            group = bytearray(GROUP)
            for bit in range(GROUP):
                if tag & (1 << bit):
                    if i >= stop:
                        raise WireError("packed data ends inside a group")
                    group[bit] = src[i]
                    i += 1
            dest.write_bytes(group)
        return not dest.overflowed

    def unpack_to_new(self):
        """Unpack into a new zeroed 2050-byte buffer, or once more into one of
        exactly the needed size."""
        saved = self.position
        dest = PackBuffer(STANDARD_SIZE)
        if self.unpack(dest):
            return dest
        self.position = saved
        needed = dest.position
        dest = PackBuffer(needed)
        return dest if self.unpack(dest) else None
