# Each source directory of Mirn/ is its own static library, so a directory and its tests
# build without waiting on unrelated code. `mirn_core` gathers every non-UI directory.

# Ninja's automoc step only reruns for headers it has seen before; when a re-glob brings new files,
# drop its timestamp so moc looks at the new headers too.
function(mirn_refresh_automoc target sources)
  string(MD5 digest "${sources}")
  if(NOT "${MIRN_SOURCES_DIGEST_${target}}" STREQUAL "${digest}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    set(MIRN_SOURCES_DIGEST_${target} ${digest} CACHE INTERNAL "")
  endif()
endfunction()

# Unity builds merge a target's sources into batches, so shared headers (the central state's above all)
# are parsed once per batch instead of once per file. File-local names must be unique per directory.
# No precompiled headers: with batches this large, loading a precompiled header costs about what parsing
# the headers does, and compiling one per target cost a fifth of a clean build.
option(MIRN_UNITY_BUILD "Merge each target's sources into unity batches" ON)
set(MIRN_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity batch")
function(mirn_unity target)
  if(MIRN_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${MIRN_UNITY_BATCH_SIZE})
    # A batch includes its sources, so GCC takes file-local types used by a test or a member
    # for the header hazard this warning is meant for.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# mirn_add_module(<dir> [DEPENDS <dir>...] [QT <component>...] [LIBS <target>...])
function(mirn_add_module dir)
  cmake_parse_arguments(M "" "" "DEPENDS;QT;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
  string(REPLACE "/" "_" name ${dir})
  set(target mirn_${name})
  set_property(GLOBAL APPEND PROPERTY MIRN_MODULES ${target})
  if(NOT sources)
    # A directory without sources yet still carries its dependencies.
    add_library(${target} INTERFACE)
    foreach(dep IN LISTS M_DEPENDS)
      string(REPLACE "/" "_" depname ${dep})
      target_link_libraries(${target} INTERFACE mirn_${depname})
    endforeach()
    return()
  endif()
  add_library(${target} STATIC ${sources})
  mirn_refresh_automoc(${target} "${sources}")
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/Mirn ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC Qt6::Core)
  foreach(component IN LISTS M_QT)
    target_link_libraries(${target} PUBLIC Qt6::${component})
  endforeach()
  foreach(dep IN LISTS M_DEPENDS)
    string(REPLACE "/" "_" depname ${dep})
    target_link_libraries(${target} PUBLIC mirn_${depname})
  endforeach()
  if(M_LIBS)
    target_link_libraries(${target} PUBLIC ${M_LIBS})
  endif()
  mirn_unity(${target})
endfunction()

# mirn_add_test_dir(<dir> LIBS <target>... [GUI])
# One test executable per directory of tests/, registered with CTest.
function(mirn_add_test_dir dir)
  cmake_parse_arguments(T "GUI" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" name ${dir})
  set(target tests_${name})
  add_executable(${target} ${sources})
  mirn_refresh_automoc(${target} "${sources}")
  target_link_libraries(${target} PRIVATE ${T_LIBS} mirn_test_support)
  if(T_GUI)
    target_link_libraries(${target} PRIVATE mirn_test_main_gui)
  else()
    target_link_libraries(${target} PRIVATE mirn_test_main)
  endif()
  target_compile_definitions(${target} PRIVATE
      MIRN_TEST_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/${dir}/fixtures")
  mirn_unity(${target})
  gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "MIRN_TEST_HOST=1;QT_QPA_PLATFORM=offscreen"
      DISCOVERY_TIMEOUT 60)
endfunction()
