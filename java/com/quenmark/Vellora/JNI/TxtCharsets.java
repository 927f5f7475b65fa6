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
    private static final Charset BIG5 = Charset.forName("Big5");

    /**
     * GBK, UTF-16LE, UTF-8, Big5 or UTF-16BE for the type codes 1 to 5.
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
