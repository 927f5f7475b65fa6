package com.quenmark.Vellora.JNI;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * FileSaveDataCRC and FileLoadDataCRC through a real VM. HotSpot hands native
 * code a copy of the elements, so whatever a load leaves in the array reaches
 * Java only because the release copies it back, on every result.
 */
class CrcFileTest {
    @TempDir Path dir;

    static byte[] sample(int n) {
        byte[] b = new byte[n];
        for (int i = 0; i < n; i++) b[i] = (byte) (i * 53 + 17);
        return b;
    }

    Path file() {
        return dir.resolve("data.crc");
    }

    void saveSample(int n) {
        assertEquals(Common.CRC_FILE_OK, Common.FileSaveDataCRC(file().toString(), sample(n), n));
    }

    @Test
    void saveThenLoadGivesTheBytesBack() throws IOException {
        byte[] data = sample(1000);
        assertEquals(Common.CRC_FILE_OK, Common.FileSaveDataCRC(file().toString(), data, 1000));
        assertArrayEquals(sample(1000), data, "the saved array is unchanged");
        assertEquals(1002, Files.size(file()));
        byte[] loaded = new byte[1000];
        assertEquals(Common.CRC_FILE_OK, Common.FileLoadDataCRC(file().toString(), loaded, 1000));
        assertArrayEquals(sample(1000), loaded);
    }

    @Test
    void checksumMismatchLeavesTheScrambledPayloadInTheArray() throws IOException {
        saveSample(64);
        byte[] stored = Files.readAllBytes(file());
        stored[10] ^= 0x20;
        Files.write(file(), stored);
        byte[] loaded = new byte[64];
        assertEquals(Common.CRC_FILE_ERR_CHECKSUM,
                Common.FileLoadDataCRC(file().toString(), loaded, 64));
        assertArrayEquals(Arrays.copyOfRange(stored, 2, 66), loaded);
    }

    @Test
    void shortFileLeavesWhatArrivedInTheArray() throws IOException {
        saveSample(64);
        byte[] stored = Files.readAllBytes(file());
        Files.write(file(), Arrays.copyOf(stored, 12));
        byte[] loaded = new byte[64];
        Arrays.fill(loaded, (byte) 0x7E);
        assertEquals(Common.CRC_FILE_ERR_DATA_IO,
                Common.FileLoadDataCRC(file().toString(), loaded, 64));
        byte[] expected = new byte[64];
        Arrays.fill(expected, (byte) 0x7E);
        System.arraycopy(stored, 2, expected, 0, 10);
        assertArrayEquals(expected, loaded);
    }

    @Test
    void refusedArgumentsAnswerMinus4AndCreateNothing() {
        String path = file().toString();
        byte[] data = sample(10);
        final int args = Common.CRC_FILE_ERR_ARGS;
        assertEquals(args, Common.FileSaveDataCRC(path, data, 11), "beyond the array");
        assertEquals(args, Common.FileLoadDataCRC(path, data, 11), "beyond the array");
        assertEquals(args, Common.FileSaveDataCRC(path, data, Integer.MAX_VALUE), "far beyond");
        assertEquals(args, Common.FileSaveDataCRC(path, null, 10), "null array");
        assertEquals(args, Common.FileLoadDataCRC(path, null, 10), "null array");
        assertEquals(args, Common.FileSaveDataCRC(null, data, 10), "null path");
        assertEquals(args, Common.FileLoadDataCRC(null, data, 10), "null path");
        assertEquals(args, Common.FileSaveDataCRC(path, data, 0), "length 0");
        assertEquals(args, Common.FileLoadDataCRC(path, data, 0), "length 0");
        assertEquals(args, Common.FileSaveDataCRC(path, new byte[0], 0), "empty array");
        assertArrayEquals(sample(10), data);
        assertFalse(Files.exists(file()));
    }

    @ParameterizedTest(name = "length {0}")
    @ValueSource(ints = {-1, Integer.MIN_VALUE})
    void negativeLengthAnswersMinus3AndKeepsTheFile(int length) {
        saveSample(10);
        byte[] data = sample(10);
        String path = file().toString();
        assertEquals(Common.CRC_FILE_ERR_DATA_IO, Common.FileSaveDataCRC(path, data, length));
        assertEquals(Common.CRC_FILE_ERR_DATA_IO, Common.FileLoadDataCRC(path, data, length));
        assertArrayEquals(sample(10), data);
        byte[] loaded = new byte[10];
        assertEquals(Common.CRC_FILE_OK, Common.FileLoadDataCRC(file().toString(), loaded, 10));
        assertArrayEquals(sample(10), loaded);
    }

    @Test
    void missingDirectoryAnswersMinus1() {
        String path = dir.resolve("missing").resolve("data.crc").toString();
        byte[] data = sample(10);
        assertEquals(Common.CRC_FILE_ERR_OPEN, Common.FileSaveDataCRC(path, data, 10));
        assertEquals(Common.CRC_FILE_ERR_OPEN, Common.FileLoadDataCRC(path, data, 10));
        assertArrayEquals(sample(10), data);
    }
}
