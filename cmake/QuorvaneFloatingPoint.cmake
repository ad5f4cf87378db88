# quorvane_exact_floating_point(<target>)
# Compiler options that keep every double operation as written: IEEE double
# rounding after each operation, in source order. Target options follow the
# user's CMAKE_<LANG>_FLAGS on the command line, so they override e.g.
# -ffp-contract=fast or -ffast-math given there; the sources also refuse to
# compile under __FAST_MATH__.
function(quorvane_exact_floating_point target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86|X86|AMD64|x86_64)$")
      # -mstackrealign: the 32-bit ABIs promise callers only 4-byte stack
      # alignment (Windows' does), and packed SSE2 values kept on the stack
      # need 16; functions that keep them realign their own frame.
      target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse -mstackrealign)
    endif()
  elseif(MSVC)
    target_compile_options(${target} PRIVATE /fp:precise)
  endif()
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
