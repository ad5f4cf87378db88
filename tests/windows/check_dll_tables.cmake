# Reads the PE tables of the cross-built Windows files with objdump -p:
#  - Quorvane.dll names itself Quorvane.dll and exports exactly erste_Abl_func
#    and newton_Shape, by those plain names (no leading underscore, no @n
#    stdcall decoration), so a host resolves them by name as cdecl functions;
#  - it imports from KERNEL32 and the C runtime (msvcrt or the api-ms-win-crt
#    sets) only: libgcc, libstdc++ and winpthread are linked into it;
#  - no executable of the build needs a MinGW runtime DLL beside it either.
# Arguments: -DOBJDUMP=<i686-w64-mingw32-objdump> -DDLL=<Quorvane.dll> -DBUILD_DIR=<build tree>
cmake_minimum_required(VERSION 3.20)  # globbing does not follow symbolic links

function(pe_tables file out_exports out_imports out_name)
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "${OBJDUMP} -p ${file} failed")
  endif()
  string(REPLACE "\n" ";" lines "${text}")
  set(exports "")
  set(imports "")
  set(name "")
  set(in_names OFF)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*DLL Name: (.+)$")
      string(TOLOWER "${CMAKE_MATCH_1}" dll)
      list(APPEND imports "${dll}")
    elseif(line MATCHES "^Name[ \t]+[0-9a-fA-F]+ (.+)$")
      set(name "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
      set(in_names ON)
    elseif(in_names AND line MATCHES "^[ \t]+\\[ *[0-9]+\\] (.+)$")
      list(APPEND exports "${CMAKE_MATCH_1}")
    elseif(in_names AND line STREQUAL "")
      set(in_names OFF)
    endif()
  endforeach()
  set(${out_exports} "${exports}" PARENT_SCOPE)
  set(${out_imports} "${imports}" PARENT_SCOPE)
  set(${out_name} "${name}" PARENT_SCOPE)
endfunction()

pe_tables(${DLL} exports imports name)
set(problems "")
if(NOT name STREQUAL "Quorvane.dll")
  string(APPEND problems "export table names the module '${name}', not Quorvane.dll\n")
endif()
list(SORT exports)
if(NOT exports STREQUAL "erste_Abl_func;newton_Shape")
  string(APPEND problems "exports are '${exports}', expected exactly erste_Abl_func;newton_Shape\n")
endif()
foreach(dll IN LISTS imports)
  if(NOT dll MATCHES "^(kernel32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\\.dll$")
    string(APPEND problems "Quorvane.dll imports ${dll}; only KERNEL32 and the C runtime are allowed\n")
  endif()
endforeach()

# The Wine prefix links to / (drive Z:); it holds no executable of this build.
file(GLOB_RECURSE executables LIST_DIRECTORIES false ${BUILD_DIR}/*.exe)
list(FILTER executables EXCLUDE REGEX "/(wineprefix|CMakeFiles)/")
foreach(exe IN LISTS executables)
  pe_tables(${exe} unused exe_imports unused_name)
  foreach(dll IN LISTS exe_imports)
    if(dll MATCHES "^(libgcc|libstdc|libwinpthread)")
      string(APPEND problems "${exe} needs ${dll} at run time; link it statically\n")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "${problems}")
endif()
list(LENGTH executables n)
message(STATUS "Quorvane.dll exports ${exports}; imports ${imports}; ${n} executables checked")
