# Shared build rules: warnings in project code (errors where VELKORAN_WERROR asks),
# optional sanitizers, and one helper per kind of target so every folder is declared
# the same way.

set(VELKORAN_WARNINGS -Wall -Wextra)
if(VELKORAN_WERROR)
  list(APPEND VELKORAN_WARNINGS -Werror)
endif()
# GCC 12 reports a false overlap in "literal" + std::string&& once it inlines the string
# code (at -O2 and above); later releases do not.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND VELKORAN_WARNINGS -Wno-restrict)
endif()
# What Debian's own builds add (dpkg-buildflags): the program reads settings files and
# device data.  Fortified calls need optimisation, so the Debug builds, the sanitizer
# builds among them, go without.
set(VELKORAN_HARDENED_CONFIGS Release,RelWithDebInfo,MinSizeRel)
add_compile_options("$<$<CONFIG:${VELKORAN_HARDENED_CONFIGS}>:-fstack-protector-strong;-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2;-Wformat;-Werror=format-security>")
add_link_options("$<$<CONFIG:${VELKORAN_HARDENED_CONFIGS}>:-Wl,-z,relro,-z,now>")
if(VELKORAN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-divide-by-zero -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined,float-divide-by-zero)
  # What every test of this build runs with: leaks at exit fail the test, as any report does.
  set(VELKORAN_SANITIZER_ENV
    "ASAN_OPTIONS=detect_leaks=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()

# velkoran_library(<name> [QT] DEPS <libs...>)
# Every .cpp/.h of the calling folder (not its subfolders) belongs to the library.
function(velkoran_library name)
  cmake_parse_arguments(ARG "QT" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB cpps CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT cpps)
    # A folder whose code has not been written yet.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE ${VELKORAN_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# The form libraries, linked whole wherever all_forms is linked.  They also link each
# other plainly (every form library needs forms_common), so the target that links them
# says that the whole-archive link wins.
set(VELKORAN_FORM_LIBRARIES forms_common maps forms_engine forms_strategies forms_diagnosis datalog_forms)
function(velkoran_link_forms_whole target)
  foreach(lib ${VELKORAN_FORM_LIBRARIES})
    get_target_property(kind ${lib} TYPE)
    if(kind STREQUAL "STATIC_LIBRARY")
      set_property(TARGET ${target} PROPERTY LINK_LIBRARY_OVERRIDE_${lib} WHOLE_ARCHIVE)
    endif()
  endforeach()
endfunction()

# velkoran_test(<name> [QT] [UMOCKDEV] [SHARDS <n>] DEPS <libs...>)
# One test executable per folder of tests/, run by ctest; GUI tests use the offscreen platform.
# UMOCKDEV: the program runs under umockdev-wrapper, so libusb sees only the devices the
# test emulates (tests/common/EmulatedUsbNode.h).
# SHARDS: a long program becomes n ctest entries, <name>.1 to <name>.<n>, that ctest runs
# side by side, each a share of the tests (see velkoran_add_test).
function(velkoran_test name)
  cmake_parse_arguments(ARG "QT;UMOCKDEV" "SHARDS" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_compile_options(${name} PRIVATE ${VELKORAN_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if("all_forms" IN_LIST ARG_DEPS)
    velkoran_link_forms_whole(${name})
  endif()
  target_compile_definitions(${name} PRIVATE VELKORAN_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    VELKORAN_TEST_OUTPUT_DEFAULT="${PROJECT_BINARY_DIR}/Testing/output")
  set(env "QT_QPA_PLATFORM=offscreen;VELKORAN_OFFLINE=1")
  if(VELKORAN_SANITIZE)
    list(APPEND env ${VELKORAN_SANITIZER_ENV})
  endif()
  if(ARG_UMOCKDEV)
    pkg_check_modules(UMOCKDEV REQUIRED IMPORTED_TARGET umockdev-1.0)
    find_program(UMOCKDEV_WRAPPER umockdev-wrapper REQUIRED)
    target_link_libraries(${name} PRIVATE PkgConfig::UMOCKDEV)
    set(command ${UMOCKDEV_WRAPPER} $<TARGET_FILE:${name}>)
    # The preloaded library comes before the sanitizer's runtime.
    list(TRANSFORM env REPLACE "^ASAN_OPTIONS=(.*)$" "ASAN_OPTIONS=\\1:verify_asan_link_order=0")
  else()
    set(command $<TARGET_FILE:${name}>)
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  velkoran_add_test(${name} ${ARG_SHARDS} "${env}" ${command} --gtest_brief=1)
endfunction()

# velkoran_add_test(<name> <shards> <env> <command...>)
# The ctest entries of one test program.  With more than one share, GoogleTest's own
# sharding splits the tests by their order of declaration, not by the run's order, so every
# test runs in exactly one share whatever the shuffle seed, and each share still shuffles
# its own.
function(velkoran_add_test name shards env)
  if(shards LESS_EQUAL 1)
    add_test(NAME ${name} COMMAND ${ARGN})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 900)
    return()
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    add_test(NAME ${name}.${number} COMMAND ${ARGN})
    set_tests_properties(${name}.${number} PROPERTIES
      ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}" TIMEOUT 900)
  endforeach()
endfunction()
