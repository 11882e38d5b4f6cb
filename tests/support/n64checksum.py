#!/usr/bin/env python3
"""Independent CIC-NUS-6102 boot checksum, written from the published algorithm.

Prints CRC1 and CRC2 of the image over 0x1000..0x101000 and, with --header, the two words
stored at 0x10 and 0x14, all as eight upper-case hex digits separated by spaces.
"""
import struct
import sys

MASK = 0xFFFFFFFF


def checksum(image: bytes):
    seed = 0xF8CA4DDC
    t1 = t2 = t3 = t4 = t5 = t6 = seed
    words = struct.unpack(">262144I", image[0x1000:0x101000])
    for d in words:
        if (t6 + d) & MASK < t6:
            t4 = (t4 + 1) & MASK
        t6 = (t6 + d) & MASK
        t3 ^= d
        shift = d & 0x1F
        r = ((d << shift) | (d >> (32 - shift))) & MASK if shift else d
        t5 = (t5 + r) & MASK
        if t2 > d:
            t2 ^= r
        else:
            t2 ^= t6 ^ d
        t1 = (t1 + (t5 ^ d)) & MASK
    return t6 ^ t4 ^ t3, t5 ^ t2 ^ t1


def main():
    paths = [a for a in sys.argv[1:] if not a.startswith("--")]
    image = open(paths[0], "rb").read()
    crc1, crc2 = checksum(image)
    out = [f"{crc1:08X}", f"{crc2:08X}"]
    if "--header" in sys.argv:
        out += [f"{w:08X}" for w in struct.unpack(">II", image[0x10:0x18])]
    print(" ".join(out))


if __name__ == "__main__":
    main()
