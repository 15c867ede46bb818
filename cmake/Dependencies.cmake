# Outside libraries. scripts/install-deps installs all of them.
# Rebuilds in several build trees share compiled objects when ccache is there.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui LinguistTools)
pkg_check_modules(POPPLER_CPP REQUIRED IMPORTED_TARGET poppler-cpp)
# poppler's core API (PDFDoc, SplashOutputDev): the renderer keeps one output device per document.
pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler)
pkg_check_modules(MAGICKPP REQUIRED IMPORTED_TARGET Magick++-6.Q16)
# Camera RAW pictures (the thread-safe build), and libxml2 to keep ImageMagick's SVG reader
# from loading external entities.
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
# The lossless rewrite of compressed PDFs, and the worker's system-call filter.
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
# The strongest Flate that fits the time of a compression, for the lossless rewrite's streams.
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(SECCOMP REQUIRED IMPORTED_TARGET libseccomp)

if(PICTAVO_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
endif()
if(PICTAVO_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
