# The two platform pieces the library builds against: the Android log and the
# JNI headers. On Android both come from the NDK's sysroot; elsewhere from
# Debian's android-liblog-dev and the installed JDK.

add_library(vellora_liblog INTERFACE)
add_library(vellora_jni_headers INTERFACE)

if(ANDROID)
  target_link_libraries(vellora_liblog INTERFACE log)
  return()
endif()

find_path(VELLORA_LIBLOG_INCLUDE_DIR android/log.h PATH_SUFFIXES android REQUIRED)
find_library(VELLORA_LIBLOG NAMES log PATH_SUFFIXES android REQUIRED)
target_include_directories(vellora_liblog SYSTEM INTERFACE ${VELLORA_LIBLOG_INCLUDE_DIR})
target_link_libraries(vellora_liblog INTERFACE ${VELLORA_LIBLOG})

# jni.h is the same for every architecture, so a cross build uses the host JDK's.
find_package(Java 17 COMPONENTS Development REQUIRED)
get_filename_component(_vellora_javac "${Java_JAVAC_EXECUTABLE}" REALPATH)
get_filename_component(_vellora_jdk "${_vellora_javac}/../.." ABSOLUTE)
find_path(VELLORA_JNI_INCLUDE_DIR jni.h
  HINTS ENV JAVA_HOME "${_vellora_jdk}" PATH_SUFFIXES include
  NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(VELLORA_JNI_MD_INCLUDE_DIR jni_md.h
  HINTS "${VELLORA_JNI_INCLUDE_DIR}" PATH_SUFFIXES linux
  NO_CMAKE_FIND_ROOT_PATH REQUIRED)
target_include_directories(vellora_jni_headers SYSTEM INTERFACE
  ${VELLORA_JNI_INCLUDE_DIR} ${VELLORA_JNI_MD_INCLUDE_DIR})
