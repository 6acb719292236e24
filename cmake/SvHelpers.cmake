# Helpers shared by the library, test and benchmark folders.

set_property(GLOBAL PROPERTY SV_CORE_LIBRARIES "")

# sv_core_library(<name> [DEPS <targets>...])
# A static library from every .cpp and .h in the calling folder, with the
# alias sv::<name>. Includes are rooted at the project folder
# ("engine/TCalcer.h"). Core libraries must not depend on Qt; the check at the
# end of the top-level file enforces it.
function(sv_core_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(sv_${name} STATIC ${srcs} ${hdrs})
    set(scope PUBLIC)
  else()
    # A subsystem whose code so far is all in other libraries.
    add_library(sv_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  add_library(sv::${name} ALIAS sv_${name})
  target_include_directories(sv_${name} ${scope} ${PROJECT_SOURCE_DIR}
                                                 ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(sv_${name} ${scope} ${A_DEPS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY SV_CORE_LIBRARIES sv_${name})
endfunction()

# sv_test_executable(<name> [OWN_MAIN] DEPS <targets>... [LABELS <labels>...])
# One GoogleTest executable from every .cpp in the calling folder, each test
# registered with CTest.
function(sv_test_executable name)
  cmake_parse_arguments(A "OWN_MAIN" "" "DEPS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${srcs})
  if(A_OWN_MAIN)
    set(main_lib GTest::gtest)
  else()
    set(main_lib GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${A_DEPS} sv::testsupport GTest::gmock ${main_lib})
  set(props TIMEOUT 300)
  if(A_LABELS)
    list(APPEND props LABELS "${A_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()

function(_sv_collect_links target out)
  set(result "")
  get_target_property(type ${target} TYPE)
  get_target_property(libs ${target} LINK_LIBRARIES)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(libs ${target} INTERFACE_LINK_LIBRARIES)
  endif()
  if(libs)
    foreach(lib IN LISTS libs)
      list(APPEND result ${lib})
      if(TARGET ${lib})
        get_target_property(aliased ${lib} ALIASED_TARGET)
        if(aliased)
          set(lib ${aliased})
        endif()
        get_target_property(imported ${lib} IMPORTED)
        if(NOT imported)
          _sv_collect_links(${lib} sub)
          list(APPEND result ${sub})
        endif()
      endif()
    endforeach()
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Fails the configuration when any core library reaches Qt, directly or
# through another library.
function(sv_check_core_without_qt)
  get_property(cores GLOBAL PROPERTY SV_CORE_LIBRARIES)
  foreach(core IN LISTS cores)
    _sv_collect_links(${core} links)
    foreach(lib IN LISTS links)
      if(lib MATCHES "^Qt[0-9]*::" OR lib MATCHES "[Qq]t6")
        message(FATAL_ERROR "Core library ${core} links Qt (${lib}); "
                            "core libraries must stay free of Qt.")
      endif()
    endforeach()
  endforeach()
endfunction()
