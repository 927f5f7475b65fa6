// Native methods of com.quenmark.Vellora.JNI.Common.
//
// Every method follows one pattern: pin the path (modified UTF-8) and the
// byte array, call one operation with plain pointers and lengths, release the
// string before the array and the array with mode 0, so the Java array shows
// whatever the operation left in it, also on a failure path; a save, which
// only reads the array, releases it without copying back. No exception is
// thrown or inspected.
//
// What an operation cannot take safely is refused here, before anything is
// pinned: a null reference (no JNI call is made on it), or a length beyond the
// Java array, which would read and write past its end.

#include <jni.h>

#include "detect/txt_detect.h"
#include "storage/crc_file.h"
#include "storage/scramble.h"

namespace {

// A length Java passes is trusted only up to the array's own length. Negative
// lengths pass: every operation answers them without touching an element.
bool length_fits(JNIEnv* env, jbyteArray data, jint length) {
  return length <= env->GetArrayLength(data);
}

uint8_t* bytes_of(jbyte* elements) { return reinterpret_cast<uint8_t*>(elements); }

// The path's modified UTF-8 bytes, or null when there is no path or the VM
// yields no bytes for it (out of memory); then nothing is to be released.
const char* pin_path(JNIEnv* env, jstring path) {
  return path != nullptr ? env->GetStringUTFChars(path, nullptr) : nullptr;
}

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

// The CRC data file methods answer -4 for what they refuse here. When the VM
// yields no elements the operation still runs, with a null buffer, and
// answers -4 itself. release_mode: 0 for a load, which fills the array;
// JNI_ABORT for a save, which only reads it, so that releasing a copy never
// writes back over what another thread stored in the array meanwhile.
template <typename Buffer>
jint crc_file_call(JNIEnv* env, jstring path, jbyteArray data, jint length,
                   int32_t (*op)(const char*, Buffer*, int32_t), jint release_mode) {
  if (path == nullptr || data == nullptr || !length_fits(env, data, length)) {
    return CRC_FILE_ERR_ARGS;
  }
  const char* path_bytes = pin_path(env, path);
  if (path_bytes == nullptr) return CRC_FILE_ERR_ARGS;
  jbyte* elements = env->GetByteArrayElements(data, nullptr);
  const jint result = op(path_bytes, bytes_of(elements), length);
  env->ReleaseStringUTFChars(path, path_bytes);
  if (elements != nullptr) env->ReleaseByteArrayElements(data, elements, release_mode);
  return result;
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

/* Class: com_quenmark_Vellora_JNI_Common  Method: FileSaveDataCRC
   Signature: (Ljava/lang/String;[BI)I */
extern "C" JNIEXPORT jint JNICALL
Java_com_quenmark_Vellora_JNI_Common_FileSaveDataCRC(JNIEnv* env, jclass, jstring path,
                                                    jbyteArray data, jint length) {
  return crc_file_call(env, path, data, length, file_save_data_crc, JNI_ABORT);
}

/* Class: com_quenmark_Vellora_JNI_Common  Method: FileLoadDataCRC
   Signature: (Ljava/lang/String;[BI)I */
extern "C" JNIEXPORT jint JNICALL
Java_com_quenmark_Vellora_JNI_Common_FileLoadDataCRC(JNIEnv* env, jclass, jstring path,
                                                    jbyteArray data, jint length) {
  return crc_file_call(env, path, data, length, file_load_data_crc, 0);
}

/* Class: com_quenmark_Vellora_JNI_Common  Method: GetTxtEncodeType
   Signature: (Ljava/lang/String;)I */
extern "C" JNIEXPORT jint JNICALL
Java_com_quenmark_Vellora_JNI_Common_GetTxtEncodeType(JNIEnv* env, jclass, jstring path) {
  const char* path_bytes = pin_path(env, path);
  if (path_bytes == nullptr) return TXT_ENCODE_GBK;  // the answer to every failure
  const jint type = txt_detect_encode_type(path_bytes);
  env->ReleaseStringUTFChars(path, path_bytes);
  return type;
}
