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
  return()
endif()

# whisper-cli from the same source, for the side-by-side benchmark only: never
# shipped and never built by "all" (build it with the target whisper-cli).
option(QRV_WHISPER_CLI "Configure whisper.cpp's own command-line tool for the benchmark" ${QRV_BUILD_BENCH})

# The engine's options. Its CMake files still declare a 3.5 minimum, so let
# option() take the normal variables set here.
set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
set(BUILD_SHARED_LIBS OFF)
set(WHISPER_BUILD_TESTS OFF)
set(WHISPER_BUILD_SERVER OFF)
set(WHISPER_BUILD_EXAMPLES ${QRV_WHISPER_CLI})
set(WHISPER_CURL OFF)
set(WHISPER_SDL2 OFF)
set(WHISPER_COREML OFF)
set(WHISPER_OPENVINO OFF)
set(WHISPER_ALL_WARNINGS OFF)
set(WHISPER_FATAL_WARNINGS OFF)
set(GGML_NATIVE ON)
set(GGML_CPU ON)
set(GGML_BLAS OFF)
set(GGML_CUDA OFF)
set(GGML_VULKAN OFF)
set(GGML_METAL OFF)
set(GGML_OPENMP ON)
set(GGML_BACKEND_DL OFF)
set(GGML_ALL_WARNINGS OFF)
set(GGML_FATAL_WARNINGS OFF)
set(GGML_BUILD_TESTS OFF)
set(GGML_BUILD_EXAMPLES OFF)
# Our own compiler launcher (ccache with a base folder) is inherited.
set(GGML_CCACHE OFF)

# Third-party code is built without our sanitizer flags and, in a Debug
# build, optimised anyway: the recognition tests run real models and a -O0
# engine would be far too slow for them. Our own code keeps its flags.
get_directory_property(_qrv_saved_compile_options COMPILE_OPTIONS)
set(_qrv_saved_c_debug "${CMAKE_C_FLAGS_DEBUG}")
set(_qrv_saved_cxx_debug "${CMAKE_CXX_FLAGS_DEBUG}")
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
set(CMAKE_C_FLAGS_DEBUG "-O2 -g1")
set(CMAKE_CXX_FLAGS_DEBUG "-O2 -g1")

# The engine has no Qt in it: its targets skip moc's generation steps.
set(CMAKE_AUTOMOC OFF)
set(CMAKE_AUTORCC OFF)
# EXCLUDE_FROM_ALL: only what our targets link (whisper, ggml) is built.
add_subdirectory("${QRV_WHISPER_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_deps/whisper-build" EXCLUDE_FROM_ALL SYSTEM)

set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_qrv_saved_compile_options}")
set(CMAKE_C_FLAGS_DEBUG "${_qrv_saved_c_debug}")
set(CMAKE_CXX_FLAGS_DEBUG "${_qrv_saved_cxx_debug}")
unset(BUILD_SHARED_LIBS)
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)

add_library(qrv_whisper INTERFACE)
target_link_libraries(qrv_whisper INTERFACE whisper)
add_library(qrv::whisper ALIAS qrv_whisper)
