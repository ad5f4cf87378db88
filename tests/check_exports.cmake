# Checks a built shared library: the dynamic symbol table defines exactly
# erste_Abl_func and newton_Shape, and nothing imported is an allocator.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE defined RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY} OUTPUT_VARIABLE undefined)

set(exported "")
string(REPLACE "\n" ";" lines "${defined}")
foreach(line IN LISTS lines)
  # "address type name"; absolute (A) entries are version nodes, not symbols.
  if(line MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) ([^ @]+)")
    if(NOT CMAKE_MATCH_1 STREQUAL "A")
      list(APPEND exported "${CMAKE_MATCH_2}")
    endif()
  endif()
endforeach()
list(SORT exported)
if(NOT exported STREQUAL "erste_Abl_func;newton_Shape")
  message(FATAL_ERROR "expected exports erste_Abl_func;newton_Shape, found: ${exported}")
endif()

foreach(forbidden malloc calloc realloc free _Znwm _Znam _ZdlPv _ZdaPv _Znwj _Znaj posix_memalign aligned_alloc)
  if(undefined MATCHES "(^|[ \n])${forbidden}(@|\n|$)")
    message(FATAL_ERROR "the library imports the allocator function ${forbidden}:\n${undefined}")
  endif()
endforeach()
message(STATUS "exports: ${exported}; imports:\n${undefined}")
