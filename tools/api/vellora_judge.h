/* libvellora-judge: which charset wrote a text, and the text as UTF-8.
 *
 * The judge of `vellora detect --deep` and the conversion of `vellora
 * convert`, as plain C functions: the same verdicts, the same texts and the
 * same refusals as the tool gives.
 *
 * - Every function is safe to call from any number of threads at once. No
 *   set-up, no global state to manage: each thread keeps its own decoders,
 *   opened on its first call and freed when it ends.
 * - Nothing is written to standard output or standard error, and no signal
 *   is touched. The library allocates only for its own work; every buffer
 *   the caller sees is the caller's, given with its length.
 * - Text is decoded through the C library's iconv(3).
 *
 * Link with `pkg-config --cflags --libs vellora-judge`.
 */
#ifndef VELLORA_JUDGE_H
#define VELLORA_JUDGE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The interface's version: the soname's number (libvellora-judge.so.1). */
#define VELLORA_JUDGE_API_VERSION 1

/* The bytes the judge reads at most, from the start of a text. */
#define VELLORA_JUDGE_HEAD 65536

/* Why a verdict is not sure: bits of vellora_verdict.doubts. */
#define VELLORA_DOUBT_EMPTY 0x01u      /* no bytes at all */
#define VELLORA_DOUBT_BINARY 0x02u     /* the bytes look binary, not text */
#define VELLORA_DOUBT_UNKNOWN 0x04u    /* text in none of the charsets the judge knows */
#define VELLORA_DOUBT_ASCII_ONLY 0x08u /* only ASCII in the head, and more follows */
#define VELLORA_DOUBT_BYTE_ORDER 0x10u /* UTF-16 whose two byte orders read alike */
#define VELLORA_DOUBT_CLOSE 0x20u      /* a close call, or a reading on a few characters only */
#define VELLORA_DOUBT_UNCLEAN 0x40u    /* no charset decodes the head without an invalid sequence */

/* What the judge says of a text. The strings are the library's own,
 * constant for the life of the process; never free them. */
typedef struct vellora_verdict {
  /* iconv's name of the charset ("GBK", "UTF-8", "CP932", "EUC-KR", ...),
   * as `vellora detect --deep --json` gives it, or one of "EMPTY",
   * "ASCII", "BINARY", "UNKNOWN". */
  const char* charset;
  /* The best other reading that decoded cleanly, or NULL. */
  const char* runner_up;
  /* How many bits the charset's reading leads by: over the runner-up, or
   * over no CJK text at all, whichever is the likelier (a log-likelihood
   * ratio; under 20 is a close call). 0 where the answer was not decided by
   * reading the decodings (a mark, valid UTF-8, ASCII, binary, ...). */
  int32_t margin;
  /* 1 where the verdict stands on what was read, 0 where it rests on
   * little (doubts says why). */
  int sure;
  /* VELLORA_DOUBT_* bits; 0 when sure. */
  unsigned doubts;
  /* The doubts in words, or NULL when sure. */
  const char* reason;
  /* The bytes looked at (at most VELLORA_JUDGE_HEAD). */
  size_t read;
} vellora_verdict;

/* Answers of the functions. */
#define VELLORA_OK 0          /* the whole text, as UTF-8 (none for an empty input) */
#define VELLORA_REFUSED 1     /* the judge is not sure of the charset: nothing converted */
#define VELLORA_NOT_TEXT 2    /* the bytes look binary: nothing converted */
#define VELLORA_INVALID 3     /* a sequence at outcome.offset does not decode */
#define VELLORA_TOO_SMALL 4   /* vellora_convert: the output needs *length bytes */
#define VELLORA_FAILED 5      /* a read or write failed, or iconv cannot decode `from` */
#define VELLORA_BAD_ARGS (-1) /* a null pointer where one is not allowed */

/* What became of a conversion. */
typedef struct vellora_outcome {
  /* VELLORA_OK ... VELLORA_FAILED, as the function answered. */
  int status;
  /* The charset decoded from, as iconv names it (the last one where the
   * text switched, as after an ASCII head); NULL where none was chosen. */
  const char* from;
  /* The judge's verdict when `from` was not given (its charset and
   * runner_up are the candidates of a refusal); all zero otherwise. */
  vellora_verdict verdict;
  /* VELLORA_INVALID: the byte offset of the sequence from the input's first
   * byte (a byte-order mark counted), and how many bytes from there the
   * message shows (1 to 4: the sequence's first bytes, as far as there are). */
  unsigned long long offset;
  size_t length;
  /* The bytes of the input read. */
  unsigned long long read;
  /* The system's error number of a failed read or write, else 0. */
  int error;
  /* Why, in the words of the "error" of `vellora convert --json` (empty on
   * success): "at byte offset 6: 0xff is not valid UTF-8", "not converted: a
   * close call between GBK and BIG5 (...)". */
  char message[240];
} vellora_outcome;

/* Judges bytes[0, size), the start of a text: at most the first
 * VELLORA_JUDGE_HEAD bytes are read. more_follows: the text goes on past
 * them (only ASCII in the head is then no sure answer). VELLORA_OK, or
 * VELLORA_BAD_ARGS where bytes (with size > 0) or verdict is NULL. */
int vellora_judge(const uint8_t* bytes, size_t size, int more_follows, vellora_verdict* verdict);

/* Converts in[0, size) to UTF-8 into out[0, capacity), as `vellora convert`
 * does: from the charset given (iconv's name, or one of the library's GBK,
 * UNICODE, UTF8, BIG5, UNICODE_BE), or with from NULL, from the one the
 * judge is sure of, refusing where it is not. A byte-order mark is dropped;
 * a declaration of the charset in the text's head (XML, an HTML meta
 * element, a coding comment) is written anew as UTF-8. *length is the
 * output's length (with VELLORA_TOO_SMALL the length it needs: call again
 * with that much room; where a sequence stopped it, the text before the
 * stop, which out holds as far as it has room). out is NUL-terminated where
 * there is room. outcome may be NULL. */
int vellora_convert(const uint8_t* in, size_t size, const char* from, uint8_t* out,
                    size_t capacity, size_t* length, vellora_outcome* outcome);

/* Reads up to size bytes into buffer: the count, 0 at the end of the input,
 * or -1 with errno set. */
typedef ptrdiff_t (*vellora_read_fn)(void* context, uint8_t* buffer, size_t size);
/* Takes size bytes of the text: 0, or an errno value to stop the
 * conversion. */
typedef int (*vellora_write_fn)(void* context, const uint8_t* bytes, size_t size);

/* The same conversion as vellora_convert, of an input of any size: read
 * chunk by chunk through read_fn (at most VELLORA_JUDGE_HEAD bytes are held
 * at once), its text given to write_fn as it is made. Where it stops, the
 * text before the stop has been written; the caller decides what to keep.
 * The two functions may judge (vellora_judge) but not convert: a conversion
 * begun from within them answers VELLORA_FAILED. outcome may be NULL. */
int vellora_convert_stream(vellora_read_fn read_fn, void* read_context, vellora_write_fn write_fn,
                           void* write_context, const char* from, vellora_outcome* outcome);

/* The library's version, "1.0.0". */
const char* vellora_judge_version(void);

#ifdef __cplusplus
}
#endif

#endif /* VELLORA_JUDGE_H */
