# The settings page (ui/): a Vite build of one document, one script and one style sheet
# into ${VARNEL_UI_DIST_DIR}. The web host embeds that folder: depend on the target
# `varnel_ui` and on the file ${VARNEL_UI_STAMP}, which changes whenever the output does.
# With VARNEL_BUILD_UI=OFF nothing is built and VARNEL_UI_DIST_DIR is empty.
option(VARNEL_BUILD_UI "Build the settings page (needs Node.js 18 or later and npm)" ON)

set(VARNEL_UI_SOURCE_DIR ${CMAKE_SOURCE_DIR}/ui)
if(NOT VARNEL_BUILD_UI)
  set(VARNEL_UI_DIST_DIR "")
  set(VARNEL_UI_STAMP "")
  return()
endif()

find_program(VARNEL_NODE node)
find_program(VARNEL_NPM npm)
if(NOT VARNEL_NODE OR NOT VARNEL_NPM)
  message(FATAL_ERROR "The settings page needs Node.js and npm: run scripts/setup, "
                      "or configure with -DVARNEL_BUILD_UI=OFF to build without the page.")
endif()

set(VARNEL_UI_DIST_DIR ${CMAKE_BINARY_DIR}/ui/dist)
set(VARNEL_UI_STAMP ${CMAKE_BINARY_DIR}/ui/page.stamp)

# Everything the output depends on; node_modules follows package-lock.json.
file(GLOB_RECURSE varnel_ui_inputs CONFIGURE_DEPENDS ${VARNEL_UI_SOURCE_DIR}/src/* ${VARNEL_UI_SOURCE_DIR}/tests/*.ts)
list(APPEND varnel_ui_inputs
  ${VARNEL_UI_SOURCE_DIR}/index.html
  ${VARNEL_UI_SOURCE_DIR}/vite.config.ts
  ${VARNEL_UI_SOURCE_DIR}/tsconfig.json
  ${VARNEL_UI_SOURCE_DIR}/eslint.config.js
  ${VARNEL_UI_SOURCE_DIR}/package.json
  ${VARNEL_UI_SOURCE_DIR}/package-lock.json
  ${VARNEL_UI_SOURCE_DIR}/scripts/check-dist.mjs
  ${CMAKE_SOURCE_DIR}/cmake/BuildPage.cmake)

add_custom_command(
  OUTPUT ${VARNEL_UI_STAMP}
  COMMAND ${CMAKE_COMMAND}
          -DNODE=${VARNEL_NODE} -DNPM=${VARNEL_NPM}
          -DUI_DIR=${VARNEL_UI_SOURCE_DIR} -DOUT_DIR=${VARNEL_UI_DIST_DIR} -DSTAMP=${VARNEL_UI_STAMP}
          -P ${CMAKE_SOURCE_DIR}/cmake/BuildPage.cmake
  DEPENDS ${varnel_ui_inputs}
  COMMENT "Building the settings page"
  VERBATIM)
add_custom_target(varnel_ui ALL DEPENDS ${VARNEL_UI_STAMP})
set_target_properties(varnel_ui PROPERTIES
  VARNEL_UI_DIST_DIR ${VARNEL_UI_DIST_DIR}
  VARNEL_UI_STAMP ${VARNEL_UI_STAMP})
