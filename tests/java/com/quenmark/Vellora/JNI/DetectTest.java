package com.quenmark.Vellora.JNI;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.IOException;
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

/** GetTxtEncodeType on real files, through a real VM. */
class DetectTest {
    @TempDir Path dir;

    static final String SIMPLIFIED = "我们的生活中有很多美好的事情，大家一起学习中文。";
    static final String TRADITIONAL = "我們的生活中有很多美好的事情，大家一起學習中文。";

    static byte[] bytes(int... values) {
        byte[] out = new byte[values.length];
        for (int i = 0; i < values.length; i++) out[i] = (byte) values[i];
        return out;
    }

    static Stream<Arguments> files() {
        return Stream.of(
                Arguments.of("UTF-16LE mark", bytes(0xFF, 0xFE, 0x61, 0x00), Common.TXT_ENCODE_UNICODE),
                Arguments.of("UTF-16BE mark", bytes(0xFE, 0xFF, 0x00, 0x61), Common.TXT_ENCODE_UNICODE_BE),
                Arguments.of("UTF-8 mark", bytes(0xEF, 0xBB, 0xBF, 0x61), Common.TXT_ENCODE_UTF8),
                Arguments.of("ASCII", "hello world\n".getBytes(StandardCharsets.US_ASCII),
                        Common.TXT_ENCODE_UTF8),
                Arguments.of("UTF-8 Chinese", SIMPLIFIED.getBytes(StandardCharsets.UTF_8),
                        Common.TXT_ENCODE_UTF8),
                Arguments.of("GBK", SIMPLIFIED.getBytes(Charset.forName("GBK")), Common.TXT_ENCODE_GBK),
                Arguments.of("Big5", TRADITIONAL.getBytes(Charset.forName("Big5")), Common.TXT_ENCODE_BIG5),
                Arguments.of("UTF-16LE without mark", "Hello 世界".getBytes(StandardCharsets.UTF_16LE),
                        Common.TXT_ENCODE_UNICODE),
                Arguments.of("empty", new byte[0], Common.TXT_ENCODE_GBK));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("files")
    void judgesTheFile(String name, byte[] content, int expected) throws IOException {
        Path file = Files.write(dir.resolve("sample.txt"), content);
        assertEquals(expected, Common.GetTxtEncodeType(file.toString()));
    }

    @Test
    void aMissingFileOrDirectoryAnswersGbk() {
        assertEquals(Common.TXT_ENCODE_GBK, Common.GetTxtEncodeType(dir.resolve("missing").toString()));
        assertEquals(Common.TXT_ENCODE_GBK, Common.GetTxtEncodeType(dir.toString()));
    }

    @Test
    void aNullPathAnswersGbk() {
        assertEquals(Common.TXT_ENCODE_GBK, Common.GetTxtEncodeType(null));
    }
}
