# Each subsystem folder is globbed so that adding a file needs no edit of a shared list.
# CONFIGURE_DEPENDS makes Ninja re-run the glob when files appear or vanish.
function(fenk_glob_sources out_var)
  set(result "")
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND result ${found})
  endforeach()
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()
