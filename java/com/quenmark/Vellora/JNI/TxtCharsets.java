package com.quenmark.Vellora.JNI;

import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;

/**
 * The {@link Charset} of each type code that {@link Common#GetTxtEncodeType}
 * answers, so that a judged file opens as text:
 *
 * <pre>{@code
 * Charset charset = TxtCharsets.forType(Common.GetTxtEncodeType(path));
 * Reader text = new InputStreamReader(new FileInputStream(path), charset);
 * }</pre>
 *
 * <p>A byte-order mark is part of the file: where the file begins with one,
 * the reader's first character is U+FEFF. Loading this class does not load
 * the native library.
 */
public final class TxtCharsets {
    private TxtCharsets() {}

    private static final Charset GBK = Charset.forName("GBK");

    /**
     * Big5 as Windows and the C library's iconv read it: box drawing and 裏
     * in the rows F9D6 to F9FE, and the symbols of A1xx as they map them.
     * A runtime's plain "Big5" may read those as U+FFFD or as other
     * characters; where it has no such charset, that one stands.
     */
    private static final Charset BIG5 = firstSupported("x-windows-950", "windows-950", "Big5");

    /** The first of the charsets that the runtime has. */
    static Charset firstSupported(String... names) {
        for (String name : names) {
            try {
                if (Charset.isSupported(name)) return Charset.forName(name);
            } catch (IllegalArgumentException e) {
                // a name this runtime does not even take: the next one
            }
        }
        throw new IllegalStateException("none of these charsets here: " + String.join(", ", names));
    }

    /**
     * GBK, UTF-16LE, UTF-8, Big5 (read as Windows reads it, where the
     * runtime can) or UTF-16BE for the type codes 1 to 5.
     *
     * @throws IllegalArgumentException for any other number, which
     *     {@link Common#GetTxtEncodeType} never answers
     */
    public static Charset forType(int type) {
        switch (type) {
            case Common.TXT_ENCODE_GBK:
                return GBK;
            case Common.TXT_ENCODE_UNICODE:
                return StandardCharsets.UTF_16LE;
            case Common.TXT_ENCODE_UTF8:
                return StandardCharsets.UTF_8;
            case Common.TXT_ENCODE_BIG5:
                return BIG5;
            case Common.TXT_ENCODE_UNICODE_BE:
                return StandardCharsets.UTF_16BE;
            default:
                throw new IllegalArgumentException("not a type code: " + type);
        }
    }
}
