# Every third-party library of the core, found once. The core links no Qt.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)

pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(CMARK_GFM REQUIRED IMPORTED_TARGET libcmark-gfm)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(FYAML REQUIRED IMPORTED_TARGET libfyaml)
pkg_check_modules(TOMLPP REQUIRED IMPORTED_TARGET tomlplusplus)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
# Deflate itself, for PNG pictures of repeated rows written without libpng.
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
# Image decoders for untrusted files (PNG above; BMP and ICO are read by our own code).
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(GIF REQUIRED IMPORTED_TARGET libgif)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo cairo fontconfig)
pkg_check_modules(QRCODEGEN REQUIRED IMPORTED_TARGET qrcodegencpp)
pkg_check_modules(ZXING REQUIRED IMPORTED_TARGET zxing)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)

# cmark-gfm's extensions ship without a pkg-config file.
find_library(CMARK_GFM_EXTENSIONS_LIB cmark-gfm-extensions REQUIRED)

# Libraries that only our code uses, linked as archives into a program that sets
# VARNEL_STATIC_THIRD_PARTY (run-transform, which starts once per call): a shared
# library costs a symbol lookup per relocation at every start, and every lookup
# grows with the number of libraries loaded. ICU's data stays unread until used.
# Other programs keep the shared libraries (the tray program shares ICU with Qt).
function(varnel_archives_or_shared name shared)
  add_library(varnel_third_party_${name}_shared INTERFACE)
  target_link_libraries(varnel_third_party_${name}_shared INTERFACE ${shared})
  set(archives "")
  foreach(archive ${ARGN})
    find_library(VARNEL_ARCHIVE_${archive} NAMES lib${archive}.a)
    if(NOT VARNEL_ARCHIVE_${archive})
      # No archive here: the shared library serves every program.
      add_library(varnel_third_party_${name} ALIAS varnel_third_party_${name}_shared)
      return()
    endif()
    list(APPEND archives ${VARNEL_ARCHIVE_${archive}})
  endforeach()
  add_library(varnel_third_party_${name}_archives INTERFACE)
  target_link_libraries(varnel_third_party_${name}_archives INTERFACE ${archives} ${CMAKE_DL_LIBS} Threads::Threads m)
  # The headers come from the shared library's target whichever way it links.
  add_library(varnel_third_party_${name} INTERFACE)
  target_link_libraries(varnel_third_party_${name} INTERFACE
    $<IF:$<BOOL:$<TARGET_PROPERTY:VARNEL_STATIC_THIRD_PARTY>>,varnel_third_party_${name}_archives,varnel_third_party_${name}_shared>)
endfunction()
varnel_archives_or_shared(icu PkgConfig::ICU icui18n icuuc icudata)
varnel_archives_or_shared(pcre2 PkgConfig::PCRE2 pcre2-8)
varnel_archives_or_shared(markdown "PkgConfig::CMARK_GFM;${CMARK_GFM_EXTENSIONS_LIB}" cmark-gfm-extensions cmark-gfm)
varnel_archives_or_shared(gumbo PkgConfig::GUMBO gumbo)
# The logger compiled into our code, as its header-only form: its shared library
# costs every program a symbol lookup per relocation at start (all bound at load),
# for code only one of our files calls. The TOML parser stays the shared library:
# compiled from its headers, its whitespace test reaches __builtin_unreachable on
# ordinary non-ASCII text, which is undefined behaviour in our own code.
add_library(varnel_third_party_spdlog INTERFACE)
target_link_libraries(varnel_third_party_spdlog INTERFACE spdlog::spdlog_header_only)
