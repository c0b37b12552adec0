# The platform layer of a POSIX system.
target_sources(varnel_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PosixHostFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PosixHostResolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PosixMachineRoot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PosixPlatform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PosixProcessRunner.cpp
)
