# Fails when a source of a core library includes a Qt header.
set(core_dirs platform engine audio data report remote calibration
              texts app/core settings cli)
set(bad "")
foreach(d IN LISTS core_dirs)
  file(GLOB_RECURSE files ${ROOT}/${d}/*.h ${ROOT}/${d}/*.cpp)
  # platform/qt is the Qt side of the platform layer, no core library.
  list(FILTER files EXCLUDE REGEX "^${ROOT}/platform/qt/")
  foreach(f IN LISTS files)
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]Q")
    if(lines)
      list(APPEND bad "${f}")
    endif()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "Qt headers in core sources: ${bad}")
endif()
message(STATUS "core sources are free of Qt")
