package com.quenmark.Vellora.JNI;

/**
 * The reader's native support: text encoding detection and protected data
 * files, implemented in libVellora_common.so.
 *
 * <p>Every method reports through its int result and never throws. A byte
 * array is processed from element 0 up to {@code length}; elements from
 * {@code length} on are never read or written.
 */
public final class Common {
    static {
        System.loadLibrary("Vellora_common");
    }

    private Common() {}

    /** Type codes of {@link #GetTxtEncodeType}. Every failure yields GBK. */
    public static final int TXT_ENCODE_GBK = 1;
    public static final int TXT_ENCODE_UNICODE = 2;     // UTF-16 little-endian
    public static final int TXT_ENCODE_UTF8 = 3;
    public static final int TXT_ENCODE_BIG5 = 4;
    public static final int TXT_ENCODE_UNICODE_BE = 5;  // UTF-16 big-endian, from its mark only

    /** Result codes of {@link #FileSaveDataCRC} and {@link #FileLoadDataCRC}. */
    public static final int CRC_FILE_OK = 0;
    public static final int CRC_FILE_ERR_OPEN = -1;
    public static final int CRC_FILE_ERR_CRC_IO = -2;
    public static final int CRC_FILE_ERR_DATA_IO = -3;
    public static final int CRC_FILE_ERR_ARGS = -4;
    public static final int CRC_FILE_ERR_CHECKSUM = -5;

    /**
     * Scrambles the first {@code length} bytes of {@code data} in place under
     * {@code key} (0 selects the library's default key). Hides data from
     * casual reading; it is not encryption. Returns 0; a null array or a
     * length outside the array leaves it untouched.
     */
    public static native int DataEncode(byte[] data, int length, int key);

    /** Undoes {@link #DataEncode} with the same key and length. Returns 0. */
    public static native int DataDecode(byte[] data, int length, int key);

    /**
     * Saves the first {@code length} bytes of {@code data} to {@code path}
     * behind a CRC-16, scrambled under the default key. The array is the same
     * afterwards; a failed save leaves the file at {@code path} as it was.
     * Returns a CRC_FILE_* code.
     */
    public static native int FileSaveDataCRC(String path, byte[] data, int length);

    /**
     * Loads and verifies {@code length} bytes saved by {@link #FileSaveDataCRC}
     * into {@code data}. Returns a CRC_FILE_* code.
     */
    public static native int FileLoadDataCRC(String path, byte[] data, int length);

    /** Judges the encoding of the text file at {@code path}; returns a TXT_ENCODE_* code. */
    public static native int GetTxtEncodeType(String path);
}
