/* libvellora-judge as a C program sees it: built against the installed
 * header and library through pkg-config (install_test.sh), then run on the
 * samples. Every sample's text is the UTF-8 sample's; the verdicts, the
 * refusal, the stop at an invalid sequence, a buffer too small and the
 * streaming in small chunks are each checked, and threads judge and
 * convert at once with the same answers.
 * Usage: judge_check SAMPLES_DIR */
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <vellora_judge.h>

static int failures = 0;
#define CHECK(cond, ...)                                   \
  do {                                                     \
    if (!(cond)) {                                         \
      fprintf(stderr, "FAIL %s:%d: ", __FILE__, __LINE__); \
      fprintf(stderr, __VA_ARGS__);                        \
      fputc('\n', stderr);                                 \
      ++failures;                                          \
    }                                                      \
  } while (0)

typedef struct {
  unsigned char* bytes;
  size_t size;
} Bytes;

static Bytes slurp(const char* dir, const char* name) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  Bytes b = {NULL, 0};
  FILE* f = fopen(path, "rb");
  if (f == NULL) {
    fprintf(stderr, "cannot open %s\n", path);
    exit(2);
  }
  size_t cap = 0;
  for (;;) {
    if (b.size == cap) {
      cap = cap ? cap * 2 : 4096;
      b.bytes = realloc(b.bytes, cap);
    }
    size_t n = fread(b.bytes + b.size, 1, cap - b.size, f);
    if (n == 0) break;
    b.size += n;
  }
  fclose(f);
  return b;
}

/* Each sample: the file, the charset the judge names, and whether its
 * text is the UTF-8 sample's (Big5's is in traditional characters). */
static const struct {
  const char* name;
  const char* charset;
  int simplified;
} kSamples[] = {
    {"gbk.txt", "GBK", 1},          {"big5.txt", "BIG5", 0},
    {"utf8.txt", "UTF-8", 1},       {"utf8-bom.txt", "UTF-8", 1},
    {"utf16le.txt", "UTF-16LE", 1}, {"utf16le-bom.txt", "UTF-16LE", 1},
    {"utf16be.txt", "UTF-16BE", 1}, {"utf16be-bom.txt", "UTF-16BE", 1},
};
#define SAMPLE_COUNT (sizeof kSamples / sizeof kSamples[0])

static Bytes texts[SAMPLE_COUNT];
static Bytes expected[SAMPLE_COUNT]; /* each sample's text as UTF-8 */
static Bytes utf8;

/* A reader that hands out at most `chunk` bytes a call. */
typedef struct {
  const Bytes* in;
  size_t at;
  size_t chunk;
} Reader;

static ptrdiff_t read_chunk(void* context, uint8_t* buffer, size_t size) {
  Reader* r = context;
  size_t n = r->in->size - r->at;
  if (n > size) n = size;
  if (n > r->chunk) n = r->chunk;
  memcpy(buffer, r->in->bytes + r->at, n);
  r->at += n;
  return (ptrdiff_t)n;
}

/* A reader that converts something itself before it reads. */
static int nested_status;
static ptrdiff_t read_converting(void* context, uint8_t* buffer, size_t size) {
  size_t length = 0;
  static uint8_t out[64];
  nested_status = vellora_convert((const uint8_t*)"abc", 3, NULL, out, sizeof out, &length, NULL);
  return read_chunk(context, buffer, size);
}

static ptrdiff_t read_fails(void* context, uint8_t* buffer, size_t size) {
  (void)context, (void)buffer, (void)size;
  errno = EIO;
  return -1;
}

typedef struct {
  unsigned char bytes[1 << 16];
  size_t size;
  size_t refuse_after; /* answers ENOSPC once this much is written */
} Writer;

static int write_into(void* context, const uint8_t* bytes, size_t size) {
  Writer* w = context;
  if (w->size + size > w->refuse_after || w->size + size > sizeof w->bytes) return ENOSPC;
  memcpy(w->bytes + w->size, bytes, size);
  w->size += size;
  return 0;
}

static void check_verdicts(void) {
  for (size_t i = 0; i < SAMPLE_COUNT; ++i) {
    vellora_verdict v;
    CHECK(vellora_judge(texts[i].bytes, texts[i].size, 0, &v) == VELLORA_OK, "judge");
    CHECK(strcmp(v.charset, kSamples[i].charset) == 0, "%s judged %s", kSamples[i].name,
          v.charset);
    CHECK(v.sure == 1 && v.doubts == 0 && v.reason == NULL, "%s not sure: %s", kSamples[i].name,
          v.reason ? v.reason : "");
    CHECK(v.read == texts[i].size, "%s: read %zu of %zu", kSamples[i].name, v.read,
          texts[i].size);
  }
  vellora_verdict v;
  CHECK(vellora_judge(NULL, 0, 0, &v) == VELLORA_OK && strcmp(v.charset, "EMPTY") == 0 &&
            !v.sure && (v.doubts & VELLORA_DOUBT_EMPTY),
        "empty input: %s", v.charset);
  static const uint8_t ascii[] = "plain words";
  CHECK(vellora_judge(ascii, sizeof ascii - 1, 1, &v) == VELLORA_OK &&
            strcmp(v.charset, "ASCII") == 0 && !v.sure && (v.doubts & VELLORA_DOUBT_ASCII_ONLY),
        "ASCII head with more to follow is not sure");
  CHECK(vellora_judge(ascii, sizeof ascii - 1, 0, &v) == VELLORA_OK && v.sure,
        "ASCII that is the whole text is sure");
  CHECK(vellora_judge(NULL, 3, 0, &v) == VELLORA_BAD_ARGS, "null bytes");
  CHECK(vellora_judge(ascii, 3, 0, NULL) == VELLORA_BAD_ARGS, "null verdict");
}

static void check_conversions(void) {
  static unsigned char out[1 << 16];
  for (size_t i = 0; i < SAMPLE_COUNT; ++i) {
    size_t length = 0;
    vellora_outcome o;
    int status = vellora_convert(texts[i].bytes, texts[i].size, NULL, out, sizeof out, &length, &o);
    CHECK(status == VELLORA_OK && o.status == VELLORA_OK, "%s: status %d: %s", kSamples[i].name,
          status, o.message);
    CHECK(length == expected[i].size && memcmp(out, expected[i].bytes, length) == 0 &&
              out[length] == 0,
          "%s: not the sample's text", kSamples[i].name);
    CHECK(o.from != NULL && strcmp(o.from, kSamples[i].charset) == 0, "%s: from %s",
          kSamples[i].name, o.from ? o.from : "(null)");

    /* Chunk by chunk, 1 and 7 bytes at a time: the same text. */
    for (size_t chunk = 1; chunk <= 7; chunk += 6) {
      Reader r = {&texts[i], 0, chunk};
      static Writer w;
      w.size = 0;
      w.refuse_after = (size_t)-1;
      status = vellora_convert_stream(read_chunk, &r, write_into, &w, NULL, &o);
      CHECK(status == VELLORA_OK && w.size == expected[i].size &&
                memcmp(w.bytes, expected[i].bytes, w.size) == 0,
            "%s streamed %zu bytes a read: status %d %s", kSamples[i].name, chunk, status,
            o.message);
    }
  }

  /* Too small: nothing lost, the length needed told, then it fits. */
  size_t length = 0;
  vellora_outcome o;
  int status = vellora_convert(texts[0].bytes, texts[0].size, NULL, out, 10, &length, &o);
  CHECK(status == VELLORA_TOO_SMALL && length == utf8.size, "too small: %d, %zu", status, length);
  CHECK(memcmp(out, utf8.bytes, 10) == 0, "too small: the first bytes are the text's");
  CHECK(vellora_convert(texts[0].bytes, texts[0].size, NULL, NULL, 0, &length, NULL) ==
                VELLORA_TOO_SMALL &&
            length == utf8.size,
        "a NULL buffer asks for the length");

  /* Given a charset: GBK's bytes read as "UTF8" (the library's name) stop at
     the first byte UTF-8 cannot read, with its offset. */
  status = vellora_convert(texts[0].bytes, texts[0].size, "UTF8", out, sizeof out, &length, &o);
  size_t first_high = 0;
  while (texts[0].bytes[first_high] < 0x80) ++first_high;
  CHECK(status == VELLORA_INVALID && o.offset == first_high && o.length >= 1,
        "GBK as UTF-8: status %d at %llu (expected %zu)", status, o.offset, first_high);
  CHECK(strstr(o.message, "is not valid UTF-8") != NULL, "message: %s", o.message);
  CHECK(length == first_high && memcmp(out, texts[0].bytes, first_high) == 0,
        "the text before the stop is there");

  /* A close call is refused, naming both candidates. */
  static const uint8_t two[] = {0xB0, 0xA1};
  status = vellora_convert(two, sizeof two, NULL, out, sizeof out, &length, &o);
  CHECK(status == VELLORA_REFUSED && length == 0, "two bytes: status %d", status);
  CHECK(o.verdict.sure == 0 && (o.verdict.doubts & VELLORA_DOUBT_CLOSE), "refusal's verdict");
  CHECK(strstr(o.message, "not converted") != NULL && strstr(o.message, o.verdict.charset) != NULL,
        "refusal names the charset: %s", o.message);

  /* Binary, an unknown charset, a failing read, a failing write. */
  static const uint8_t binary[] = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  CHECK(vellora_convert(binary, sizeof binary, NULL, out, sizeof out, &length, &o) ==
            VELLORA_NOT_TEXT,
        "binary: %s", o.message);
  CHECK(vellora_convert(two, sizeof two, "NO-SUCH-CHARSET", out, sizeof out, &length, &o) ==
                VELLORA_FAILED &&
            strstr(o.message, "NO-SUCH-CHARSET") != NULL,
        "unknown charset: %s", o.message);
  static Writer w;
  w.size = 0;
  w.refuse_after = (size_t)-1;
  CHECK(vellora_convert_stream(read_fails, NULL, write_into, &w, NULL, &o) == VELLORA_FAILED &&
            o.error == EIO,
        "failing read: %d %s", o.error, o.message);
  Reader r = {&texts[0], 0, 4096};
  w.size = 0;
  w.refuse_after = 16;
  CHECK(vellora_convert_stream(read_chunk, &r, write_into, &w, NULL, &o) == VELLORA_FAILED &&
            o.error == ENOSPC,
        "failing write: %d %s", o.error, o.message);
  /* A conversion from within a conversion's reader is refused; the outer
     one goes on untouched. */
  r.at = 0;
  w.size = 0;
  w.refuse_after = (size_t)-1;
  CHECK(vellora_convert_stream(read_converting, &r, write_into, &w, NULL, &o) == VELLORA_OK &&
            nested_status == VELLORA_FAILED && w.size == expected[0].size &&
            memcmp(w.bytes, expected[0].bytes, w.size) == 0,
        "nested conversion: outer %d, inner %d", o.status, nested_status);
  CHECK(vellora_convert(NULL, 1, NULL, out, sizeof out, &length, &o) == VELLORA_BAD_ARGS,
        "null input");
  CHECK(vellora_convert_stream(NULL, NULL, write_into, &w, NULL, &o) == VELLORA_BAD_ARGS,
        "null reader");
}

/* The library writes nothing to its caller's standard error, not even the
 * tool's note on a declaration that the bytes belie: the outcome is all it
 * says. */
static void check_says_nothing(void) {
  static const char kBelied[] = "<?xml version=\"1.0\" encoding=\"gbk\"?>\n"
                                "\xe4\xb8\xad\xe6\x96\x87\xe6\x96\x87\xe6\x9c\xac\n";
  FILE* said = tmpfile();
  const int kept = dup(2);
  CHECK(said != NULL && kept >= 0, "cannot set standard error aside");
  if (said == NULL || kept < 0) return;
  fflush(stderr);
  dup2(fileno(said), 2);
  unsigned char out[256];
  size_t length = 0;
  const int status = vellora_convert((const unsigned char*)kBelied, sizeof kBelied - 1, NULL, out,
                                     sizeof out, &length, NULL);
  fflush(stderr);
  dup2(kept, 2);
  close(kept);
  CHECK(status == VELLORA_OK, "the belied declaration: status %d", status);
  CHECK(ftell(said) == 0 && lseek(fileno(said), 0, SEEK_END) == 0,
        "the library wrote to standard error");
  fclose(said);
}

/* Threads judge and convert every sample over and over: the same answers. */
static void* worker(void* arg) {
  (void)arg;
  static __thread unsigned char out[1 << 16];
  long wrong = 0;
  for (int round = 0; round < 200; ++round) {
    size_t i = (size_t)round % SAMPLE_COUNT;
    vellora_verdict v;
    vellora_judge(texts[i].bytes, texts[i].size, 0, &v);
    if (strcmp(v.charset, kSamples[i].charset) != 0) ++wrong;
    size_t length = 0;
    if (vellora_convert(texts[i].bytes, texts[i].size, NULL, out, sizeof out, &length, NULL) !=
            VELLORA_OK ||
        length != expected[i].size || memcmp(out, expected[i].bytes, length) != 0) {
      ++wrong;
    }
  }
  return (void*)wrong;
}

static void check_threads(void) {
  pthread_t threads[8];
  for (int t = 0; t < 8; ++t) pthread_create(&threads[t], NULL, worker, NULL);
  for (int t = 0; t < 8; ++t) {
    void* wrong = NULL;
    pthread_join(threads[t], &wrong);
    CHECK(wrong == NULL, "thread %d: %ld wrong answers", t, (long)wrong);
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s SAMPLES_DIR\n", argv[0]);
    return 2;
  }
  utf8 = slurp(argv[1], "utf8.txt");
  for (size_t i = 0; i < SAMPLE_COUNT; ++i) {
    texts[i] = slurp(argv[1], kSamples[i].name);
    if (kSamples[i].simplified) {
      expected[i] = utf8;
      continue;
    }
    /* The traditional text: the sample decoded from its charset, given. */
    size_t length = 0;
    expected[i].bytes = malloc(1 << 16);
    CHECK(vellora_convert(texts[i].bytes, texts[i].size, kSamples[i].charset, expected[i].bytes,
                          1 << 16, &length, NULL) == VELLORA_OK,
          "%s from %s", kSamples[i].name, kSamples[i].charset);
    expected[i].size = length;
  }
  CHECK(strcmp(vellora_judge_version(), VELLORA_EXPECTED_VERSION) == 0, "version %s",
        vellora_judge_version());
  check_verdicts();
  check_conversions();
  check_says_nothing();
  check_threads();
  if (failures == 0) printf("libvellora-judge: every check passed\n");
  return failures == 0 ? 0 : 1;
}
