# Fails when a source under FOLDERS (a ;-list) includes a path that climbs out of
# its folder ("../config/paths.h"): such an include reaches past the include roots
# that keep each module to the layers below it. Touches STAMP when all is well.
set(climbing "")
foreach(folder ${FOLDERS})
  file(GLOB_RECURSE sources ${folder}/*.cpp ${folder}/*.h)
  foreach(source ${sources})
    file(STRINGS ${source} found REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
    foreach(line ${found})
      string(APPEND climbing "${source}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(climbing)
  message(FATAL_ERROR "Includes that climb out of their folder; name the header from its module's root:\n${climbing}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
