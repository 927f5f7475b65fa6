package com.quenmark.Vellora.JNI;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.BasicFileAttributes;
import java.time.Duration;
import java.util.List;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * What else a caller may pass, through a real VM under -Xcheck:jni: paths
 * with characters outside the Basic Multilingual Plane or a NUL, paths longer
 * than the system takes, and empty or missing arguments not tried elsewhere.
 * Each gives its documented result, with no crash and no JNI warning.
 *
 * <p>The library hands the VM's modified UTF-8 to the file system as it is:
 * a supplementary character becomes two 3-byte surrogate sequences (6 bytes)
 * and a NUL the 2 bytes C0 80. Java's own file API writes standard UTF-8 (4
 * bytes for the same character) and refuses a NUL, so it names such a file
 * differently; these tests check what the library promises, its own round
 * trips and the lengths it counts.
 */
class BadInputTest {
    @TempDir Path dir;

    /** U+1F600: one character, two UTF-16 units, 6 bytes of modified UTF-8. */
    static final String SUPPLEMENTARY = "\uD83D\uDE00";

    static final int NAME_MAX = 255;
    static final int PATH_MAX = 4096;

    static byte[] sample(int n) {
        byte[] b = new byte[n];
        for (int i = 0; i < n; i++) b[i] = (byte) (i * 29 + 5);
        return b;
    }

    /** Java's file API speaks UTF-8 here (the test sets a UTF-8 locale), so its names compare. */
    static void assumeUtf8FileNames() {
        assumeTrue("UTF-8".equals(System.getProperty("sun.jnu.encoding")),
                "Java's file names are not UTF-8 in this locale");
    }

    List<Path> entries() throws IOException {
        try (Stream<Path> s = Files.list(dir)) {
            return s.collect(Collectors.toList());
        }
    }

    static void assertRoundTrip(String path) {
        byte[] data = sample(100);
        assertEquals(Common.CRC_FILE_OK, Common.FileSaveDataCRC(path, data, 100), "save");
        assertArrayEquals(sample(100), data, "the saved array is unchanged");
        byte[] loaded = new byte[100];
        assertEquals(Common.CRC_FILE_OK, Common.FileLoadDataCRC(path, loaded, 100), "load");
        assertArrayEquals(sample(100), loaded);
    }

    @Test
    void aPathWithASupplementaryCharacterSavesAndLoads() throws IOException {
        String path = dir + "/data-" + SUPPLEMENTARY + ".crc";
        assertRoundTrip(path);
        List<Path> entries = entries();
        assertEquals(1, entries.size(), "one file, and no new file left beside it");
        assertEquals(102, Files.size(entries.get(0)), "read back through the directory's own name");
        assumeUtf8FileNames();
        assertFalse(Files.exists(Path.of(path)), "Java's standard UTF-8 names another file");
    }

    @Test
    void aPathWithBmpCharactersIsTheSameFileForJava() throws IOException {
        assumeUtf8FileNames();  // modified and standard UTF-8 agree below U+10000, NUL aside
        String path = dir + "/数据-é.crc";
        assertRoundTrip(path);
        assertEquals(102, Files.size(Path.of(path)));
    }

    @Test
    void aNulInThePathIsPartOfTheName() throws IOException {
        String path = dir + "/a\u0000b.crc";
        assertRoundTrip(path);
        assertFalse(Files.exists(dir.resolve("a")), "the name is not cut at the NUL");
        assertEquals(1, entries().size());
    }

    /** CRC-16/X-25, as the file stores it. */
    static int crc16(byte[] bytes) {
        int r = 0xFFFF;
        for (byte b : bytes) {
            r ^= b & 0xFF;
            for (int i = 0; i < 8; i++) r = (r & 1) != 0 ? (r >>> 1) ^ 0x8408 : r >>> 1;
        }
        return r ^ 0xFFFF;
    }

    @Test
    void detectionFindsAFileWhoseNameHasASupplementaryCharacter() {
        // The library creates the file, so it carries the library's name for
        // the path. Its stored bytes are chosen so that their checksum, which
        // comes first in the file, is the mark FF FE: detection answers
        // UTF-16 only if it opened and read that very file.
        byte[] stored = "text to detect..".getBytes(StandardCharsets.US_ASCII);
        int n = stored.length;
        for (int tail = 0; crc16(stored) != 0xFEFF; tail++) {
            assertTrue(tail < 0x10000, "two free bytes reach every checksum");
            stored[n - 2] = (byte) tail;
            stored[n - 1] = (byte) (tail >>> 8);
        }
        byte[] payload = stored.clone();
        Common.DataDecode(payload, n, 0);  // saving scrambles it back into the stored bytes
        String path = dir + "/" + SUPPLEMENTARY + "-text.txt";
        assertEquals(Common.CRC_FILE_OK, Common.FileSaveDataCRC(path, payload, n));
        assertEquals(Common.TXT_ENCODE_UNICODE, Common.GetTxtEncodeType(path));
        assertEquals(Common.TXT_ENCODE_GBK, Common.GetTxtEncodeType(dir + "/" + SUPPLEMENTARY),
                "and a missing file still answers 1");
    }

    /** File names by their length in modified UTF-8, the bytes the file system counts. */
    static Stream<Arguments> names() {
        return Stream.of(
                Arguments.of("NAME_MAX ASCII bytes", "n".repeat(NAME_MAX), true),
                Arguments.of("one byte over NAME_MAX", "n".repeat(NAME_MAX + 1), false),
                // 42 × 6 + 3 = 255 bytes of modified UTF-8 (171 of standard UTF-8).
                Arguments.of("NAME_MAX bytes with supplementary characters",
                        SUPPLEMENTARY.repeat(42) + "abc", true),
                // 43 × 6 = 258 bytes, although standard UTF-8 would need only 172.
                Arguments.of("over NAME_MAX only in modified UTF-8",
                        SUPPLEMENTARY.repeat(43), false));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("names")
    void namesUpToNameMaxWorkAndLongerOnesAnswerTheirFailure(String what, String name, boolean fits)
            throws IOException {
        String path = dir + "/" + name;
        if (fits) {
            assertRoundTrip(path);
            assertEquals(1, entries().size());
            return;
        }
        byte[] data = sample(10);
        assertEquals(Common.CRC_FILE_ERR_OPEN, Common.FileSaveDataCRC(path, data, 10));
        assertEquals(Common.CRC_FILE_ERR_OPEN, Common.FileLoadDataCRC(path, data, 10));
        assertEquals(Common.TXT_ENCODE_GBK, Common.GetTxtEncodeType(path));
        assertArrayEquals(sample(10), data);
        assertEquals(0, entries().size(), "nothing created");
    }

    @Test
    void pathsBeyondPathMaxAnswerTheirFailure() throws IOException {
        for (int length : new int[] {PATH_MAX - 1, PATH_MAX, PATH_MAX + 1, 100_000}) {
            // Directories of NAME_MAX bytes that do not exist, then a file name.
            StringBuilder path = new StringBuilder(dir.toString());
            while (path.length() < length) path.append('/').append("d".repeat(NAME_MAX));
            path.setLength(length);
            byte[] data = sample(10);
            String p = path.toString();
            String what = "length " + length;
            assertEquals(Common.CRC_FILE_ERR_OPEN, Common.FileSaveDataCRC(p, data, 10), what);
            assertEquals(Common.CRC_FILE_ERR_OPEN, Common.FileLoadDataCRC(p, data, 10), what);
            assertEquals(Common.TXT_ENCODE_GBK, Common.GetTxtEncodeType(p), what);
            assertArrayEquals(sample(10), data, what);
        }
        assertEquals(0, entries().size(), "nothing created");
    }

    @Test
    void emptyAndMissingArgumentsNotTriedElsewhere() throws IOException {
        String path = dir.resolve("data.crc").toString();
        byte[] empty = new byte[0];
        final int args = Common.CRC_FILE_ERR_ARGS;
        assertEquals(args, Common.FileLoadDataCRC(path, empty, 0), "empty array, length 0");
        assertEquals(args, Common.FileLoadDataCRC(path, empty, 1), "empty array, length 1");
        assertEquals(args, Common.FileSaveDataCRC(path, empty, 1), "empty array, length 1");
        assertEquals(Common.CRC_FILE_ERR_DATA_IO, Common.FileSaveDataCRC(path, empty, -1),
                "empty array, negative length");
        assertEquals(args, Common.FileSaveDataCRC(null, null, 0), "nothing at all");
        assertEquals(args, Common.FileLoadDataCRC(null, null, -1), "nothing at all");
        assertEquals(0, Common.DataEncode(empty, -1, 0));
        assertEquals(0, Common.DataDecode(null, Integer.MIN_VALUE, 0));
        byte[] data = sample(10);
        assertEquals(Common.CRC_FILE_ERR_OPEN, Common.FileSaveDataCRC("", data, 10), "empty path");
        assertEquals(Common.CRC_FILE_ERR_OPEN, Common.FileLoadDataCRC("", data, 10), "empty path");
        assertEquals(Common.TXT_ENCODE_GBK, Common.GetTxtEncodeType(""), "empty path");
        assertArrayEquals(sample(10), data);
        assertEquals(0, entries().size(), "nothing created");
    }

    /**
     * A FIFO without a writer, as a file picker may hand over: every method
     * answers at once (it used to block the calling thread for good, beyond
     * any interrupt) and the FIFO stays a FIFO.
     */
    @Test
    void aFifoAnswersAtOnceAndStaysAFifo() throws Exception {
        Path fifo = dir.resolve("fifo");
        Process mkfifo = new ProcessBuilder("mkfifo", fifo.toString()).inheritIO().start();
        assumeTrue(mkfifo.waitFor() == 0, "mkfifo is not at hand");
        assertTimeoutPreemptively(Duration.ofSeconds(20), () -> {
            assertEquals(Common.TXT_ENCODE_GBK, Common.GetTxtEncodeType(fifo.toString()));
            byte[] data = sample(10);
            assertEquals(Common.CRC_FILE_ERR_OPEN, Common.FileLoadDataCRC(fifo.toString(), data, 10));
            assertEquals(Common.CRC_FILE_ERR_OPEN, Common.FileSaveDataCRC(fifo.toString(), data, 10));
            assertArrayEquals(sample(10), data);
        });
        BasicFileAttributes facts =
                Files.readAttributes(fifo, BasicFileAttributes.class, LinkOption.NOFOLLOW_LINKS);
        assertTrue(facts.isOther(), "still a FIFO");
        assertEquals(List.of(fifo), entries());
    }
}
