# The program's source files by subsystem, named once for every build that compiles them: the product
# and its Windows tests, the authoring tool's native build and the fuzzers. Paths are absolute, so
# that each of those projects can include this file from wherever it is configured.
get_filename_component(UNINST_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# Run-time support and the routines every subsystem uses.
set(UNINST_COMMON_SOURCES
    src/common/files.cpp
    src/common/memory.cpp
    src/common/message.cpp
    src/common/paths.cpp
    src/common/report.cpp
    src/common/run_state.cpp
    src/common/security.cpp
    src/common/text.cpp)
# Reading, checking and ordering the uninstall log.
set(UNINST_LOG_SOURCES
    src/log/fields.cpp
    src/log/reader.cpp
    src/log/sort.cpp
    src/log/stringset.cpp)
# One handler per kind of record.
set(UNINST_ACTIONS_SOURCES
    src/actions/dispatcher.cpp
    src/actions/file_removal.cpp
    src/actions/first_stage_file.cpp
    src/actions/ini_entry.cpp
    src/actions/library_call.cpp
    src/actions/program_launch.cpp
    src/actions/progress.cpp
    src/actions/record_rules.cpp
    src/actions/registry.cpp
    src/actions/running_check.cpp
    src/actions/shared_library.cpp)
# The dialog, its lists and the leftover files.
set(UNINST_UI_SOURCES
    src/ui/dialog.cpp
    src/ui/leftover.cpp)
# The command line, the two stages, the report and the removal of the program itself.
set(UNINST_STARTUP_SOURCES
    src/startup/commandline.cpp
    src/startup/libraries.cpp
    src/startup/selfremoval.cpp
    src/startup/stages.cpp
    src/startup/startup.cpp)
# Linked into uninst.exe alone: the entry point and the few routines the compiler calls by name;
# the tool and the tests link their own runtime.
set(UNINST_PROGRAM_ONLY_SOURCES
    src/startup/entry.cpp
    src/common/crt.cpp)
# The dialog's template, strings and icon, which the unit tests load too.
set(UNINST_RESOURCE_SOURCES
    src/ui/uninst.rc)
# Everything but the entry point and the runtime routines: the library the product, the tool, the
# unit tests and the benchmarks link.
set(UNINST_CORE_SOURCES ${UNINST_ACTIONS_SOURCES} ${UNINST_COMMON_SOURCES} ${UNINST_LOG_SOURCES}
    ${UNINST_STARTUP_SOURCES} ${UNINST_UI_SOURCES})

# The code that reads outside input, built natively over the stand-in for Windows in tools/host
# (the authoring tool's Linux build and the fuzzers): the common routines but the work files' owner
# and access rules, the whole log subsystem, the record rules and the command line.
set(UNINST_HOST_SOURCES ${UNINST_COMMON_SOURCES} ${UNINST_LOG_SOURCES}
    src/actions/record_rules.cpp
    src/startup/commandline.cpp
    tools/host/host.cpp)
list(REMOVE_ITEM UNINST_HOST_SOURCES src/common/security.cpp)
# Compiled with tools/host ahead of src, so that <windows.h> is the stand-in; clang ignores the
# attributes that only mean something to the Windows build (the shared section, gcc's optimize).
set(UNINST_HOST_INCLUDE_DIRECTORIES ${UNINST_ROOT}/tools/host ${UNINST_ROOT}/src ${UNINST_ROOT}/tools)
set(UNINST_HOST_OPTIONS -Wno-ignored-attributes -Wno-unknown-attributes)

# The authoring tool's own files, the same in both of its builds.
set(UNINSTLOG_SOURCES
    tools/uninstlog/lint.cpp
    tools/uninstlog/logfile.cpp
    tools/uninstlog/main.cpp
    tools/uninstlog/output.cpp
    tools/uninstlog/plan.cpp
    tools/uninstlog/platform.cpp
    tools/uninstlog/records.cpp
    tools/uninstlog/stamp.cpp
    tools/uninstlog/tree.cpp)

foreach(list UNINST_COMMON_SOURCES UNINST_LOG_SOURCES UNINST_ACTIONS_SOURCES UNINST_UI_SOURCES UNINST_STARTUP_SOURCES
        UNINST_PROGRAM_ONLY_SOURCES UNINST_RESOURCE_SOURCES UNINST_CORE_SOURCES UNINST_HOST_SOURCES UNINSTLOG_SOURCES)
    list(TRANSFORM ${list} PREPEND ${UNINST_ROOT}/)
endforeach()
