# Warning flags for the project's own targets.
function(fennick_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # g++ 12, once it inlines std::string at -O2/-O3, takes `"text" + std::to_string(n)`
  # (operator+(const char*, std::string&&), which inserts into the right-hand string) for a
  # memcpy of 2^63 bytes onto itself and reports it under -Wrestrict: a false positive of
  # that compiler (GCC bug 105329 and its kin), not of the code. So -Wrestrict is off for
  # g++ 12 in the optimised builds only; the Debug build and every other compiler keep it.
  target_compile_options(${target} PRIVATE
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_GREATER_EQUAL:$<CXX_COMPILER_VERSION>,12>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<NOT:$<CONFIG:Debug>>>:-Wno-restrict>)
  if(FENNICK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
