/* vellora._native: the C functions of libvellora-judge for the Python
 * package vellora (vellora/__init__.py), which gives them their Python
 * shape. Each call releases the GIL while the library judges or converts,
 * so threads judge side by side; the caller's buffer stays exported (and a
 * bytearray unresizable) meanwhile. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <vellora_judge.h>

/* (charset, runner_up, margin, sure, doubts, reason, read) */
static PyObject* verdict_tuple(const vellora_verdict* v) {
  /* A null charset means there is no verdict to show, and Python gets None instead of a tuple.
     Otherwise a null runner_up or reason becomes None through its z unit. */
  if (v->charset == NULL) Py_RETURN_NONE;
  return Py_BuildValue("(szibIzn)", v->charset, v->runner_up, (int)v->margin, v->sure, v->doubts,
                       v->reason, (Py_ssize_t)v->read);
}

/* The argument comes as it is, not in a tuple, since METH_O is set in kMethods. */
static PyObject* judge(PyObject* self, PyObject* arg) {
  (void)self;
  Py_buffer view;
  /* The library reads view.len bytes in a row from view.buf, so a buffer with gaps, such as a
     memoryview with a step, is refused here with an exception already set. */
  if (PyObject_GetBuffer(arg, &view, PyBUF_C_CONTIGUOUS) != 0) return NULL;
  vellora_verdict verdict;
  int status;
  /* This macro opens a block that its partner closes, so status is declared before it; no Python
     object may be touched in between. */
  Py_BEGIN_ALLOW_THREADS
  status = vellora_judge(view.buf, (size_t)view.len, 0, &verdict);
  Py_END_ALLOW_THREADS
  PyBuffer_Release(&view);
  if (status != VELLORA_OK) return PyErr_Format(PyExc_SystemError, "vellora_judge: %d", status);
  return verdict_tuple(&verdict);
}

/* The text as it is made, in memory. */
typedef struct {
  char* bytes;
  size_t size;
  size_t capacity;
} Grown;

/* Answers 0 or an errno value. size never exceeds capacity, so the subtraction cannot wrap.
   Capacity starts at 4096 and doubles: with 4000 of 4096 bytes used, 5000 more need 16384, as 8192
   would leave room for 4192 only. It runs without the GIL, hence plain realloc. */
static int append(void* context, const uint8_t* bytes, size_t size) {
  Grown* g = context;
  if (size > g->capacity - g->size) {
    size_t capacity = g->capacity ? g->capacity : 4096;
    while (size > capacity - g->size) {
      /* Doubling past this would wrap around size_t. */
      if (capacity > ((size_t)-1) / 2) return ENOMEM;
      capacity *= 2;
    }
    char* bigger = realloc(g->bytes, capacity);
    /* The old block is still held by g after a failed realloc, and convert frees it. */
    if (bigger == NULL) return ENOMEM;
    g->bytes = bigger;
    g->capacity = capacity;
  }
  memcpy(g->bytes + g->size, bytes, size);
  g->size += size;
  return 0;
}

typedef struct {
  const uint8_t* bytes;
  size_t size;
  size_t at;
} Held;

/* Hands out the next piece of the held bytes, then 0 at their end: with 2 bytes left and 4096
   asked for, it gives 2, and 0 on the next call. */
static ptrdiff_t take(void* context, uint8_t* buffer, size_t size) {
  Held* h = context;
  size_t n = h->size - h->at;
  if (n > size) n = size;
  memcpy(buffer, h->bytes + h->at, n);
  h->at += n;
  return (ptrdiff_t)n;
}

static ptrdiff_t read_fd(void* context, uint8_t* buffer, size_t size) {
  const int fd = *(const int*)context;
  for (;;) {
    const ssize_t n = read(fd, buffer, size);
    /* On failure the -1 goes back with errno still set; only an interrupted read is tried again. */
    if (n >= 0 || errno != EINTR) return n;
  }
}

static int write_fd(void* context, const uint8_t* bytes, size_t size) {
  const int fd = *(const int*)context;
  /* A pipe may take only part: if 4096 of 10000 bytes are written, the loop goes on with the other
     5904. */
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    bytes += n;
    size -= (size_t)n;
  }
  return 0;
}

/* (status, text or None, from, verdict, offset, length, message, errno) */
static PyObject* outcome_tuple(const vellora_outcome* o, PyObject* text) {
  PyObject* verdict = verdict_tuple(&o->verdict);
  if (verdict == NULL) return NULL;
  /* The N units hand the references to text and verdict over to the tuple, so neither is released
     afterwards. */
  return Py_BuildValue("(iNzNKnsi)", o->status, text, o->from, verdict, o->offset,
                       (Py_ssize_t)o->length, o->message, o->error);
}

static PyObject* convert(PyObject* self, PyObject* args) {
  (void)self;
  Py_buffer view;
  const char* from = NULL;
  /* None for the charset arrives as a null from. A str's characters belong to the object in args,
     which lives through the call, so from stays valid without the GIL. */
  if (!PyArg_ParseTuple(args, "y*z", &view, &from)) return NULL;
  Held held = {view.buf, (size_t)view.len, 0};
  Grown text = {NULL, 0, 0};
  vellora_outcome outcome;
  Py_BEGIN_ALLOW_THREADS
  vellora_convert_stream(take, &held, append, &text, from, &outcome);
  Py_END_ALLOW_THREADS
  PyBuffer_Release(&view);
  /* Lack of memory, which append reports as ENOMEM, is raised as MemoryError; other failures go
     back in the tuple. */
  if (outcome.status == VELLORA_FAILED && outcome.error == ENOMEM) {
    free(text.bytes);
    return PyErr_NoMemory();
  }
  PyObject* decoded = NULL;
  if (outcome.status == VELLORA_OK) {
    /* bytes is still null when nothing was appended, as for an empty text. */
    decoded = PyUnicode_DecodeUTF8(text.bytes ? text.bytes : "", (Py_ssize_t)text.size, "strict");
    if (decoded == NULL) {
      free(text.bytes);
      return NULL;
    }
  } else {
    /* Text made before a conversion stopped is dropped. None needs a reference of its own, as
       outcome_tuple gives it away. */
    decoded = Py_NewRef(Py_None);
  }
  /* The str has its own copy of the text. */
  free(text.bytes);
  return outcome_tuple(&outcome, decoded);
}

static PyObject* convert_fd(PyObject* self, PyObject* args) {
  (void)self;
  int in = -1, out = -1;
  const char* from = NULL;
  /* The descriptors stay the caller's: they are neither closed nor rewound here. */
  if (!PyArg_ParseTuple(args, "iiz", &in, &out, &from)) return NULL;
  vellora_outcome outcome;
  Py_BEGIN_ALLOW_THREADS
  vellora_convert_stream(read_fd, &in, write_fd, &out, from, &outcome);
  Py_END_ALLOW_THREADS
  return outcome_tuple(&outcome, Py_NewRef(Py_None));
}

static PyMethodDef kMethods[] = {
    {"judge", judge, METH_O, "judge(data) -> verdict tuple (see vellora.detect)"},
    {"convert", convert, METH_VARARGS,
     "convert(data, from_) -> outcome tuple, the text as str (see vellora.decode)"},
    {"convert_fd", convert_fd, METH_VARARGS,
     "convert_fd(in_fd, out_fd, from_) -> outcome tuple, the text written to out_fd"},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT, "vellora._native",
    "The C functions of libvellora-judge under the vellora package; use vellora itself.", -1,
    kMethods, NULL, NULL, NULL, NULL,
};

/* The import system looks for PyInit_ followed by the last part of the module's name, so the two
   change together. */
PyMODINIT_FUNC PyInit__native(void) {
  PyObject* module = PyModule_Create(&kModule);
  if (module == NULL) return NULL;
  /* The chain ends at the first constant that cannot be added, with its exception set; the
     half-filled module is then released. */
  if (PyModule_AddIntConstant(module, "OK", VELLORA_OK) != 0 ||
      PyModule_AddIntConstant(module, "REFUSED", VELLORA_REFUSED) != 0 ||
      PyModule_AddIntConstant(module, "NOT_TEXT", VELLORA_NOT_TEXT) != 0 ||
      PyModule_AddIntConstant(module, "INVALID", VELLORA_INVALID) != 0 ||
      PyModule_AddIntConstant(module, "FAILED", VELLORA_FAILED) != 0 ||
      PyModule_AddIntConstant(module, "HEAD", VELLORA_JUDGE_HEAD) != 0 ||
      PyModule_AddIntConstant(module, "DOUBT_EMPTY", VELLORA_DOUBT_EMPTY) != 0 ||
      PyModule_AddIntConstant(module, "DOUBT_BINARY", VELLORA_DOUBT_BINARY) != 0 ||
      PyModule_AddIntConstant(module, "DOUBT_UNKNOWN", VELLORA_DOUBT_UNKNOWN) != 0 ||
      PyModule_AddIntConstant(module, "DOUBT_ASCII_ONLY", VELLORA_DOUBT_ASCII_ONLY) != 0 ||
      PyModule_AddIntConstant(module, "DOUBT_BYTE_ORDER", VELLORA_DOUBT_BYTE_ORDER) != 0 ||
      PyModule_AddIntConstant(module, "DOUBT_CLOSE", VELLORA_DOUBT_CLOSE) != 0 ||
      PyModule_AddIntConstant(module, "DOUBT_UNCLEAN", VELLORA_DOUBT_UNCLEAN) != 0 ||
      PyModule_AddStringConstant(module, "library_version", vellora_judge_version()) != 0) {
    Py_DECREF(module);
    return NULL;
  }
  return module;
}
