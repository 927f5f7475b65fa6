#!/usr/bin/env python3
"""vellora encode and decode: the scrambler, in one call over the whole input.

Run as vellora_tool.py says.
"""
import random

from vellora_tool import BIG, vellora, keystream, xor, TempDirTest, main


class ScrambleTest(TempDirTest):
    def test_ones_come_out_as_the_keystream_of_one_call(self):
        # Scrambling 0xFF gives the keystream whatever the bit permutation;
        # a tool that scrambled piece by piece would restart it.
        ones = b"\xff" * BIG
        for key, spelled in ((0x1234567, "0x1234567"), (-2, "-2"), (0, None)):
            with self.subTest(key=spelled):
                args = ["--key", spelled] if spelled else []
                run = vellora("encode", *args, stdin=ones)
                self.assertEqual(run.status, 0, run.err)
                self.assertTrue(run.out == keystream(key, BIG), "0xFF bytes give the keystream")

    def test_each_byte_depends_on_its_own_byte_key_and_index_only(self):
        data = random.Random(6).randbytes(BIG)
        key = 0x2468ACE0
        encoded = vellora("encode", "--key", str(key), stdin=data)
        self.assertEqual(encoded.status, 0, encoded.err)
        self.assertEqual(len(encoded.out), BIG)
        # Without the keystream every index shows one fixed map of byte values.
        unmasked = xor(encoded.out, keystream(key, BIG))
        table = bytearray(256)
        for value in range(256):
            table[value] = unmasked[data.index(value)]
        self.assertTrue(unmasked == data.translate(bytes(table)), "one map at every index")
        self.assertEqual(sorted(table), list(range(256)))
        self.assertEqual(table[0x00], 0xFF)

        path = self.file("encoded", encoded.out)
        with open(path, "rb") as stdin:  # a regular file this time, not a pipe
            decoded = vellora("decode", "--key", str(key), stdin=stdin)
        self.assertEqual(decoded.status, 0, decoded.err)
        self.assertTrue(decoded.out == data, "decode gives the input back")
        self.assertTrue(vellora("decode", "--key", str(key), path).out == data, "and as a FILE")

    def test_one_key_in_every_spelling(self):
        ones = b"\xff" * 120  # scrambled, the keystream of the key given
        cases = [
            (-1, [["--key", "-1"], ["--key", "4294967295"], ["--key", "0xffffffff"],
                  ["--key", "0XFFFFFFFF"], ["--key=-1"]]),
            (-2**31, [["--key", "-2147483648"], ["--key", "2147483648"], ["--key", "0x80000000"]]),
            (0, [[], ["--key", "0"], ["--key", "0x0"]]),
            (0x7FFFFFFF, [["--key", "2147483647"], ["--key", "0x7fffffff"]]),
        ]
        for key, spellings in cases:
            for args in spellings:
                with self.subTest(args=args):
                    run = vellora("encode", *args, stdin=ones)
                    self.assertEqual((run.status, run.err), (0, ""))
                    self.assertEqual(run.out, keystream(key, len(ones)))

    def test_bad_keys_name_the_argument(self):
        not_numbers = ["abc", "", "0x", "1.5", " 1", "+1", "-0x1", "0x-1", "12abc", "1e3"]
        too_big = ["0x100000000", "4294967296", "-2147483649", "99999999999999999999999"]
        for command in ("encode", "decode"):
            for key in not_numbers:
                with self.subTest(command=command, key=key):
                    self.assertFailed(vellora(command, "--key", key, stdin=b"x"), 2,
                                      "--key", "is not a number")
            for key in too_big:
                with self.subTest(command=command, key=key):
                    self.assertFailed(vellora(command, "--key", key, stdin=b"x"), 2,
                                      "--key", "does not fit in 32 bits")

    def test_no_input_gives_no_output(self):
        for command in ("encode", "decode"):
            run = vellora(command, stdin=b"")
            self.assertEqual((run.status, run.out, run.err), (0, b"", ""))


if __name__ == "__main__":
    main()
