# Shared build helpers.

# Headers almost every translation unit includes; used as precompiled headers.
set(QOR_PLATFORM_PCH
  <QString> <QStringList> <QVariant> <QObject> <QHash> <QList> <QDateTime>
  <memory> <functional> <vector>)

# qor_sources(<var> <folder>...): every .cpp/.h below the given folders (non-recursive),
# re-globbed at build time so new files join without editing a list.
function(qor_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS
      ${dir}/*.cpp ${dir}/*.h ${dir}/*.c)
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# qor_add_gtest(NAME <name> SOURCES <src>... [LIBS <lib>...] [DATABASE])
# One GoogleTest executable; its tests are listed at test time and run one by one under
# CTest with the offscreen Qt platform. DATABASE makes them depend on the private
# PostgreSQL cluster fixture (tests/support/TestDatabase.h creates a database per test).
# A program named in QOR_ONE_ENTRY_TESTS runs as a single CTest entry instead: for pure
# in-memory cases, starting a process per case costs more than the cases themselves, and
# GoogleTest's own output still names every case that fails.
function(qor_add_gtest)
  cmake_parse_arguments(T "DATABASE" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE QorTestSupport ${T_LIBS})
  set(props LABELS unit)
  if(T_DATABASE)
    set(props FIXTURES_REQUIRED qor_pg LABELS database)
  endif()
  # The area (tst_<area>_...) labels every test of the folder, so a run can pick the tests
  # of some areas (ctest -L).
  string(REGEX MATCH "^tst_([a-z0-9]+)" area_match "${T_NAME}")
  if(CMAKE_MATCH_1)
    set_property(DIRECTORY APPEND PROPERTY LABELS ${CMAKE_MATCH_1})
  endif()
  if(T_NAME IN_LIST QOR_ONE_ENTRY_TESTS)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1)
    set_tests_properties(${T_NAME} PROPERTIES ${props})
    return()
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()

# qor_library_exports(<target> [<MACRO>])
# Builds a shared library or module with hidden symbols (inline functions included), so its
# dynamic symbol table holds only what its callers use. With a MACRO, writes
# <target>Export.h (include it as "<target>Export.h"): MACRO marks the classes, functions
# and hook variables other libraries, the host, modules or tests use; the other code stays
# inside. A module names no macro: it exports only its table of entry points
# (QOR_MODULE_ENTRY_POINTS).
# The macros: QORPLATFORMCORE_EXPORT, QORPLATFORMDB_EXPORT, QORPLATFORMDATA_EXPORT,
# QORPLATFORMEXPR_EXPORT, QORPLATFORMQUERY_EXPORT, QORPLATFORMUI_EXPORT (one per platform
# area: QORPLATFORM<AREA>_EXPORT), QORRTL_EXPORT (the runtime base, exported from
# Gorvath280), GORVATH280_EXPORT, FENDRIL280_EXPORT, BREVANT280_EXPORT, VINTERRA280_EXPORT.
include(GenerateExportHeader)
set(QOR_EXPORT_HEADER_DIR ${PROJECT_BINARY_DIR}/exports)
# On by default; OFF builds the old way (every symbol exported), for comparing start-up and
# export counts against it.
option(QOR_HIDDEN_VISIBILITY "Build the shared libraries with hidden symbols" ON)
function(qor_library_exports target)
  if(QOR_HIDDEN_VISIBILITY)
    set_target_properties(${target} PROPERTIES
      CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endif()
  get_target_property(type ${target} TYPE)
  if(ARGC GREATER 1 AND type STREQUAL "STATIC_LIBRARY")
    # generate_export_header leaves the macro empty for an archive; the runtime base is an
    # archive whose marked symbols a shared library (Gorvath280) exports, so the macro must
    # still make them visible.
    file(CONFIGURE OUTPUT ${QOR_EXPORT_HEADER_DIR}/${target}Export.h @ONLY CONTENT [[
#pragma once
#include <QtGlobal>
#ifdef @target@_EXPORTS
#  define @ARGV1@ Q_DECL_EXPORT
#else
#  define @ARGV1@ Q_DECL_IMPORT
#endif
]])
    target_include_directories(${target} PUBLIC ${QOR_EXPORT_HEADER_DIR})
  elseif(ARGC GREATER 1)
    generate_export_header(${target}
      EXPORT_MACRO_NAME ${ARGV1}
      EXPORT_FILE_NAME ${QOR_EXPORT_HEADER_DIR}/${target}Export.h
      DEFINE_NO_DEPRECATED)
    target_include_directories(${target} PUBLIC ${QOR_EXPORT_HEADER_DIR})
  else()
    # A module may use a library's header (types, the entry-point table) without linking it.
    target_include_directories(${target} PRIVATE ${QOR_EXPORT_HEADER_DIR})
  endif()
endfunction()
