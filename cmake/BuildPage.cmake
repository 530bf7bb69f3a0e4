# Script mode (cmake -P): installs the page's npm packages when package-lock.json changed
# since the last install, type-checks, lints, builds into OUT_DIR and checks the output.
# Inputs: NODE, NPM, UI_DIR, OUT_DIR, STAMP.
cmake_minimum_required(VERSION 3.25)

function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${UI_DIR} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "settings page: ${what} failed (${status})")
  endif()
endfunction()

# npm ci replaces node_modules whole; the lock file's hash, kept inside node_modules,
# tells whether the installed packages are the locked ones (and vanishes with them).
file(SHA256 ${UI_DIR}/package-lock.json lock_hash)
set(installed_file ${UI_DIR}/node_modules/.varnel-lock-sha256)
set(installed_hash "")
if(EXISTS ${installed_file})
  file(READ ${installed_file} installed_hash)
endif()
if(NOT installed_hash STREQUAL lock_hash)
  message(STATUS "settings page: npm ci")
  run("npm ci" ${NPM} ci --no-audit --no-fund --loglevel=error)
  file(WRITE ${installed_file} ${lock_hash})
endif()

run("type check" ${NODE} node_modules/typescript/bin/tsc --noEmit -p .)
run("lint" ${NODE} node_modules/eslint/bin/eslint.js --max-warnings 0 .)
run("vite build" ${NODE} node_modules/vite/bin/vite.js build --outDir ${OUT_DIR} --emptyOutDir --logLevel warn)
run("output check" ${NODE} scripts/check-dist.mjs ${OUT_DIR})
file(TOUCH ${STAMP})
