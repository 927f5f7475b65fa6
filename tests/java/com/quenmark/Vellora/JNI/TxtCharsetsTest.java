package com.quenmark.Vellora.JNI;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.Reader;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/** Type codes to charsets, and a judged file opened as text with them. */
class TxtCharsetsTest {
    @TempDir Path dir;

    static final String SIMPLIFIED = "我们的生活中有很多美好的事情，大家一起学习中文。";
    static final String TRADITIONAL = "我們的生活中有很多美好的事情，大家一起學習中文。";
    static final String MARK = "\uFEFF";

    /** The type code, its charset's name, and a text the library judges as that type. */
    static Stream<Arguments> types() {
        return Stream.of(
                Arguments.of(Common.TXT_ENCODE_GBK, "GBK", SIMPLIFIED),
                Arguments.of(Common.TXT_ENCODE_UNICODE, "UTF-16LE", MARK + SIMPLIFIED),
                Arguments.of(Common.TXT_ENCODE_UTF8, "UTF-8", SIMPLIFIED),
                Arguments.of(Common.TXT_ENCODE_BIG5, "x-windows-950", TRADITIONAL),
                Arguments.of(Common.TXT_ENCODE_UNICODE_BE, "UTF-16BE", MARK + SIMPLIFIED));
    }

    @ParameterizedTest(name = "{1}")
    @MethodSource("types")
    void aJudgedFileReadsBackAsItsText(int type, String name, String text) throws IOException {
        Charset charset = TxtCharsets.forType(type);
        assertEquals(name, charset.name());
        Path file = Files.write(dir.resolve("text.txt"), text.getBytes(charset));
        String path = file.toString();

        assertEquals(type, Common.GetTxtEncodeType(path));
        StringBuilder read = new StringBuilder();
        try (Reader reader = new InputStreamReader(new FileInputStream(path),
                TxtCharsets.forType(Common.GetTxtEncodeType(path)))) {
            for (int c; (c = reader.read()) >= 0; ) read.append((char) c);
        }
        assertEquals(text, read.toString(), "the mark, where there is one, comes along");
    }

    /**
     * Big5 text as many files have it: box drawing (F9F9 to F9FE), 裏
     * (F9D8) and the symbols A145, A14E, A1C3, A244 among traditional text.
     * What iconv's BIG5 makes of the same bytes is what the app must read.
     */
    @Test
    void big5ReadsWhatTheCLibrarysIconvReads() throws IOException, InterruptedException {
        byte[] bytes = TRADITIONAL.getBytes(TxtCharsets.forType(Common.TXT_ENCODE_BIG5));
        byte[] more = {(byte) 0xF9, (byte) 0xF9, (byte) 0xF9, (byte) 0xFA, (byte) 0xF9, (byte) 0xFB,
            (byte) 0xF9, (byte) 0xFC, (byte) 0xF9, (byte) 0xFD, (byte) 0xF9, (byte) 0xFE, (byte) 0xF9,
            (byte) 0xD8, (byte) 0xA1, (byte) 0x45, (byte) 0xA1, (byte) 0x4E, (byte) 0xA1, (byte) 0xC3,
            (byte) 0xA2, (byte) 0x44, '\n'};
        byte[] all = new byte[bytes.length + more.length];
        System.arraycopy(bytes, 0, all, 0, bytes.length);
        System.arraycopy(more, 0, all, bytes.length, more.length);
        Path file = Files.write(dir.resolve("big5.txt"), all);
        Process iconv = new ProcessBuilder("iconv", "-f", "BIG5", "-t", "UTF-8", file.toString())
                .redirectErrorStream(true).start();
        String byIconv = new String(iconv.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, iconv.waitFor(), byIconv);
        String read = new String(all, TxtCharsets.forType(Common.TXT_ENCODE_BIG5));
        assertEquals(byIconv, read);
        assertFalse(read.contains("\uFFFD"));
    }

    @Test
    void aRuntimeWithoutTheWindowsBig5FallsBackToItsBig5() {
        assertEquals(Charset.forName("Big5"),
                TxtCharsets.firstSupported("no-such-charset", "not a name at all", "Big5"));
    }

    @ParameterizedTest
    @ValueSource(ints = {0, 6, -1, Integer.MIN_VALUE})
    void anyOtherNumberIsRefused(int type) {
        assertThrows(IllegalArgumentException.class, () -> TxtCharsets.forType(type));
    }
}
