# whisper.cpp, from the source that scripts/fetch-whisper unpacks into the
# build tree. Built as static libraries, CPU only, with the build's native SIMD.
# When the source is absent the target qrv::whisper does not exist and the
# targets that need it are left out with a message.
set(QRV_HAVE_WHISPER OFF)
if(EXISTS "${QRV_WHISPER_SOURCE_DIR}/CMakeLists.txt")
  set(QRV_HAVE_WHISPER ON)
endif()
if(NOT QRV_HAVE_WHISPER)
  message(STATUS "whisper.cpp source not found at ${QRV_WHISPER_SOURCE_DIR}: run scripts/fetch-whisper")
endif()
