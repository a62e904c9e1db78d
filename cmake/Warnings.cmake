# Warning flags for the project's own targets.
function(fennick_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(FENNICK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
