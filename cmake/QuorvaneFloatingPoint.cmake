# quorvane_exact_floating_point(<target>)
# Compiler options that keep every double operation as written: IEEE double
# rounding after each operation, in source order. The options themselves are
# the lists in src/exact_floating_point.h, which the R and Python builds read
# too. Target options follow the user's CMAKE_<LANG>_FLAGS on the command
# line, so they override e.g. -ffp-contract=fast or -ffast-math given there;
# the sources also refuse to compile under __FAST_MATH__.
set(QUORVANE_EXACT_FP_FILE "${CMAKE_CURRENT_LIST_DIR}/../src/exact_floating_point.h")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QUORVANE_EXACT_FP_FILE}")

# quorvane_exact_fp_options(<out-var> <name>): the list QUORVANE_EXACT_FP_<name>.
function(quorvane_exact_fp_options out name)
  file(STRINGS "${QUORVANE_EXACT_FP_FILE}" _line REGEX "^#define QUORVANE_EXACT_FP_${name} \"")
  if(NOT _line MATCHES "^#define QUORVANE_EXACT_FP_${name} \"([^\"]*)\"$")
    message(FATAL_ERROR "${QUORVANE_EXACT_FP_FILE} defines no QUORVANE_EXACT_FP_${name}")
  endif()
  separate_arguments(_options UNIX_COMMAND "${CMAKE_MATCH_1}")
  set(${out} ${_options} PARENT_SCOPE)
endfunction()

function(quorvane_exact_floating_point target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    quorvane_exact_fp_options(_options GNU)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86|X86|AMD64|x86_64)$")
      quorvane_exact_fp_options(_x86_32 GNU_X86_32)
      list(APPEND _options ${_x86_32})
    endif()
  elseif(MSVC)
    quorvane_exact_fp_options(_options MSVC)
  endif()
  target_compile_options(${target} PRIVATE ${_options})
endfunction()

# quorvane_warnings(<target>)
# With QUORVANE_WARNINGS on (as in CI), the project's own targets compile
# with the warnings below; QUORVANE_WARNINGS_AS_ERRORS makes them errors.
function(quorvane_warnings target)
  if(NOT QUORVANE_WARNINGS)
    return()
  endif()
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wno-sign-conversion -Wcast-qual -Wundef)
    if(QUORVANE_WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  elseif(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  endif()
endfunction()
