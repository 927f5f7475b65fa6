// Native methods of com.quenmark.Vellora.JNI.Common.
//
// Every method follows one pattern: pin the path (modified UTF-8) and the
// byte array, call one operation with plain pointers and lengths, release the
// string before the array and the array with mode 0, so the Java array shows
// whatever the operation left in it, also on a failure path. No exception is
// thrown or inspected.
//
// What an operation cannot take safely is refused here, before anything is
// pinned: a null reference (no JNI call is made on it), or a length beyond the
// Java array, which would read and write past its end.

#include <jni.h>

#include "detect/txt_detect.h"
#include "storage/scramble.h"

namespace {

// A length Java passes is trusted only up to the array's own length. Negative
// lengths pass: every operation answers them without touching an element.
bool length_fits(JNIEnv* env, jbyteArray data, jint length) {
  return length <= env->GetArrayLength(data);
}

uint8_t* bytes_of(jbyte* elements) { return reinterpret_cast<uint8_t*>(elements); }

using ScrambleOp = int32_t (*)(uint8_t*, int32_t, int32_t);

// The scrambler methods answer 0 whatever happens; a refused array is left untouched.
jint scramble_array(JNIEnv* env, jbyteArray data, jint length, jint key, ScrambleOp op) {
  if (data == nullptr || !length_fits(env, data, length)) return 0;
  jbyte* elements = env->GetByteArrayElements(data, nullptr);
  if (elements == nullptr) return 0;
  op(bytes_of(elements), length, key);
  env->ReleaseByteArrayElements(data, elements, 0);
  return 0;
}

}  // namespace

/* Class: com_quenmark_Vellora_JNI_Common  Method: DataEncode  Signature: ([BII)I */
extern "C" JNIEXPORT jint JNICALL
Java_com_quenmark_Vellora_JNI_Common_DataEncode(JNIEnv* env, jclass, jbyteArray data,
                                               jint length, jint key) {
  return scramble_array(env, data, length, key, data_encode);
}

/* Class: com_quenmark_Vellora_JNI_Common  Method: DataDecode  Signature: ([BII)I */
extern "C" JNIEXPORT jint JNICALL
Java_com_quenmark_Vellora_JNI_Common_DataDecode(JNIEnv* env, jclass, jbyteArray data,
                                               jint length, jint key) {
  return scramble_array(env, data, length, key, data_decode);
}

/* Class: com_quenmark_Vellora_JNI_Common  Method: GetTxtEncodeType  Signature: (Ljava/lang/String;)I */
extern "C" JNIEXPORT jint JNICALL
Java_com_quenmark_Vellora_JNI_Common_GetTxtEncodeType(JNIEnv* env, jclass, jstring path) {
  // No path, or no bytes for it (out of memory): the failure answer.
  if (path == nullptr) return TXT_ENCODE_GBK;
  const char* path_bytes = env->GetStringUTFChars(path, nullptr);
  if (path_bytes == nullptr) return TXT_ENCODE_GBK;
  const jint type = txt_detect_encode_type(path_bytes);
  env->ReleaseStringUTFChars(path, path_bytes);
  return type;
}
