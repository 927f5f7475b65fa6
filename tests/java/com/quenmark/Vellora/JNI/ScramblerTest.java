package com.quenmark.Vellora.JNI;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.Arrays;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * DataEncode and DataDecode through a real VM. HotSpot hands native code a
 * copy of the elements, so every result seen here was copied back by the
 * release.
 */
class ScramblerTest {
    /** The documented keystream for a nonzero key. */
    static byte[] keystream(int key, int n) {
        byte[] out = new byte[n];
        int x = key;
        for (int i = 0; i < n; i++) {
            x = x * 214013 + 2531011;
            out[i] = (byte) (x >>> 16);
        }
        return out;
    }

    static byte[] sample(int n) {
        byte[] b = new byte[n];
        for (int i = 0; i < n; i++) b[i] = (byte) (i * 37 + 11);
        return b;
    }

    @ParameterizedTest
    @ValueSource(ints = {0, 1, -1, 0x7FFFFFFF, 0x80000000, 20251231})
    void encodeThenDecodeGivesTheArrayBack(int key) {
        byte[] plain = sample(1000);
        byte[] data = plain.clone();
        assertEquals(0, Common.DataEncode(data, data.length, key));
        assertEquals(false, Arrays.equals(plain, data), "the array shows the scrambled bytes");
        assertEquals(0, Common.DataDecode(data, data.length, key));
        assertArrayEquals(plain, data);
    }

    @Test
    void scrambledOnesAreTheKeystreamInTheJavaArray() {
        byte[] data = new byte[64];
        Arrays.fill(data, (byte) 0xFF);
        Common.DataEncode(data, data.length, 0x13579BDF);
        assertArrayEquals(keystream(0x13579BDF, 64), data);
    }

    @Test
    void elementsFromLengthOnAreUntouched() {
        byte[] data = sample(100);
        byte[] before = data.clone();
        Common.DataEncode(data, 40, 77);
        assertEquals(false, Arrays.equals(before, 0, 40, data, 0, 40));
        assertArrayEquals(Arrays.copyOfRange(before, 40, 100), Arrays.copyOfRange(data, 40, 100));
    }

    @ParameterizedTest(name = "length {0}")
    @ValueSource(ints = {0, -1, Integer.MIN_VALUE, 101, Integer.MAX_VALUE})
    void lengthZeroNegativeOrBeyondTheArrayLeavesItUntouched(int length) {
        byte[] data = sample(100);
        byte[] before = data.clone();
        assertEquals(0, Common.DataEncode(data, length, 5));
        assertEquals(0, Common.DataDecode(data, length, 5));
        assertArrayEquals(before, data);
    }

    @Test
    void nullOrEmptyArrayAnswersZero() {
        assertEquals(0, Common.DataEncode(null, 10, 1));
        assertEquals(0, Common.DataDecode(null, 0, 1));
        assertEquals(0, Common.DataEncode(new byte[0], 0, 1));
        assertEquals(0, Common.DataDecode(new byte[0], 1, 1));
    }
}
