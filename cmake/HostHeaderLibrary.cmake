# Header-only libraries of the build machine (Debian's libcli11-dev, nlohmann-json3-dev) for a
# cross build. Their folder under /usr/include is linked into a folder of its own in the build
# tree, and only that folder is put on the include path: the host's other headers (its C library
# above all) never reach the cross compiler.
function(varnel_host_header_library target header)
  if(TARGET ${target})
    return()
  endif()
  string(REGEX REPLACE "/.*" "" top "${header}")
  set(host_dir /usr/include)
  if(NOT EXISTS "${host_dir}/${header}")
    message(FATAL_ERROR "${target}: ${host_dir}/${header} is missing (install the library's Debian package)")
  endif()
  string(MAKE_C_IDENTIFIER "${target}" name)
  set(dir "${CMAKE_BINARY_DIR}/host-headers/${name}")
  file(MAKE_DIRECTORY "${dir}")
  file(CREATE_LINK "${host_dir}/${top}" "${dir}/${top}" SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} SYSTEM INTERFACE "${dir}")
endfunction()
