# cpp-httplib, for the simulators and the tests' loopback servers, as one target PkgConfig::HTTPLIB.
# Debian's is a compiled library with a pkg-config file. On Windows it is the header alone, built here with
# OpenSSL for the tests' HTTPS server and with Winsock, whose libraries the header names only to MSVC.
if(WIN32)
  find_path(QUILLSET_HTTPLIB_INCLUDE httplib.h REQUIRED)
  find_package(OpenSSL 3 REQUIRED)
  add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
  target_include_directories(PkgConfig::HTTPLIB INTERFACE ${QUILLSET_HTTPLIB_INCLUDE})
  target_compile_definitions(PkgConfig::HTTPLIB INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
  target_link_libraries(PkgConfig::HTTPLIB INTERFACE OpenSSL::SSL OpenSSL::Crypto ws2_32 crypt32)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
