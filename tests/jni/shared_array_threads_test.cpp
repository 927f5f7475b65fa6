// The shipped library's save, called as a VM calls it, through a JNIEnv that
// hands native code the array's own storage instead of a copy (as Android's
// runtime does for some arrays). Two threads save one array at once while a
// third watches it: the array must never change, and every file must load.
#include <dlfcn.h>
#include <jni.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"

namespace {

using vellora_test::Bytes;
using vellora_test::pattern;
using vellora_test::TempDir;

// What the fake references stand for.
struct Array {
  jbyte* storage;
  jsize length;
};
struct String {
  const char* utf;
};

Array* array_of(jarray a) { return reinterpret_cast<Array*>(a); }

jsize JNICALL array_length(JNIEnv*, jarray a) { return array_of(a)->length; }
jbyte* JNICALL byte_elements(JNIEnv*, jbyteArray a, jboolean* is_copy) {
  if (is_copy != nullptr) *is_copy = JNI_FALSE;
  return array_of(a)->storage;  // the array itself, not a copy
}
void JNICALL release_byte_elements(JNIEnv*, jbyteArray, jbyte*, jint) {}  // nothing to copy back
const char* JNICALL utf_chars(JNIEnv*, jstring s, jboolean* is_copy) {
  if (is_copy != nullptr) *is_copy = JNI_FALSE;
  return reinterpret_cast<String*>(s)->utf;
}
void JNICALL release_utf_chars(JNIEnv*, jstring, const char*) {}

struct NativeInterface {
  JNINativeInterface_ functions{};
  NativeInterface() {
    functions.GetArrayLength = array_length;
    functions.GetByteArrayElements = byte_elements;
    functions.ReleaseByteArrayElements = release_byte_elements;
    functions.GetStringUTFChars = utf_chars;
    functions.ReleaseStringUTFChars = release_utf_chars;
  }
};

using CrcFileMethod = jint (*)(JNIEnv*, jclass, jstring, jbyteArray, jint);

TEST(SharedArray, TwoThreadsSavingOneArrayNeverChangeIt) {
  void* library = dlopen(VELLORA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto save = reinterpret_cast<CrcFileMethod>(
      dlsym(library, "Java_com_quenmark_Vellora_JNI_Common_FileSaveDataCRC"));
  const auto load = reinterpret_cast<CrcFileMethod>(
      dlsym(library, "Java_com_quenmark_Vellora_JNI_Common_FileLoadDataCRC"));
  ASSERT_NE(save, nullptr);
  ASSERT_NE(load, nullptr);

  vellora_test::QuietLog quiet;
  TempDir dir;
  const Bytes original = pattern(40000, 5);  // a few of the save's pieces
  std::vector<jbyte> shared(original.begin(), original.end());
  Array array{shared.data(), static_cast<jsize>(shared.size())};
  const auto length = static_cast<jint>(shared.size());

  std::atomic<bool> saving{true};
  std::atomic<int> changes_seen{0};
  std::thread watcher([&] {
    while (saving) {
      if (memcmp(shared.data(), original.data(), original.size()) != 0) ++changes_seen;
    }
  });
  std::atomic<int> failed_saves{0};
  std::atomic<int> bad_files{0};
  const auto saver = [&](const std::string& path) {
    NativeInterface interface;
    JNIEnv env{};
    env.functions = &interface.functions;
    String name{path.c_str()};
    for (int i = 0; i < 100; ++i) {
      if (save(&env, nullptr, reinterpret_cast<jstring>(&name), reinterpret_cast<jbyteArray>(&array),
               length) != 0) {
        ++failed_saves;
      }
      std::vector<jbyte> loaded(shared.size());
      Array into{loaded.data(), length};
      if (load(&env, nullptr, reinterpret_cast<jstring>(&name), reinterpret_cast<jbyteArray>(&into),
               length) != 0 ||
          memcmp(loaded.data(), original.data(), original.size()) != 0) {
        ++bad_files;
      }
    }
  };
  std::thread first(saver, dir.at("first.crc"));
  std::thread second(saver, dir.at("second.crc"));
  first.join();
  second.join();
  saving = false;
  watcher.join();

  EXPECT_EQ(failed_saves, 0);
  EXPECT_EQ(bad_files, 0) << "files that do not load the array's bytes";
  EXPECT_EQ(changes_seen, 0) << "times the watcher saw the array changed";
  EXPECT_EQ(memcmp(shared.data(), original.data(), original.size()), 0);
  dlclose(library);
}

}  // namespace
