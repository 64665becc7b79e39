# PCRE 8.39 (8-bit), from Debian's pcre3 source package, built by the cross compiler as a static
# library in a project of its own. Defines the imported target pcre.
set(PCRE_SRC ${CMAKE_BINARY_DIR}/_deps/pcre3)
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/fetch-pcre.sh ${PCRE_SRC} RESULT_VARIABLE pcre_fetch)
if(NOT pcre_fetch EQUAL 0)
    message(FATAL_ERROR "PCRE source could not be fetched")
endif()

include(ExternalProject)
set(PCRE_PREFIX ${CMAKE_BINARY_DIR}/_deps/pcre-install)
ExternalProject_Add(pcre_build
    SOURCE_DIR ${PCRE_SRC}
    BINARY_DIR ${CMAKE_BINARY_DIR}/_deps/pcre-build
    INSTALL_DIR ${PCRE_PREFIX}
    CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64.cmake
        -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
        -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
        -DCMAKE_POLICY_DEFAULT_CMP0026=OLD
        -DBUILD_SHARED_LIBS=OFF
        -DPCRE_BUILD_PCRE8=ON -DPCRE_BUILD_PCRE16=OFF -DPCRE_BUILD_PCRE32=OFF
        -DPCRE_BUILD_PCRECPP=OFF -DPCRE_BUILD_PCREGREP=OFF -DPCRE_BUILD_TESTS=OFF
        -DPCRE_SUPPORT_UTF=ON -DPCRE_SUPPORT_UNICODE_PROPERTIES=ON -DPCRE_SUPPORT_JIT=ON
        -DPCRE_SUPPORT_LIBBZ2=OFF -DPCRE_SUPPORT_LIBZ=OFF -DPCRE_SUPPORT_LIBREADLINE=OFF
        -DPCRE_SUPPORT_LIBEDIT=OFF -DPCRE_SHOW_REPORT=OFF
        -Wno-dev
    BUILD_BYPRODUCTS ${PCRE_PREFIX}/lib/libpcre.a
    UPDATE_COMMAND ""
    LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)

file(MAKE_DIRECTORY ${PCRE_PREFIX}/include)
add_library(pcre STATIC IMPORTED GLOBAL)
set_target_properties(pcre PROPERTIES IMPORTED_LOCATION ${PCRE_PREFIX}/lib/libpcre.a
    INTERFACE_INCLUDE_DIRECTORIES ${PCRE_PREFIX}/include
    INTERFACE_COMPILE_DEFINITIONS PCRE_STATIC)
add_dependencies(pcre pcre_build)
