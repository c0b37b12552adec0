# The platform layer of a POSIX system.
target_sources(varnel_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PosixHostFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PosixHostResolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PosixMachineRoot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PosixPlatform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PosixPrivateFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PosixProcessRunner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PosixServiceConsole.cpp ${CMAKE_CURRENT_LIST_DIR}/PosixServiceConsole.h
  ${CMAKE_CURRENT_LIST_DIR}/PosixSystemAccount.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PosixServiceState.cpp ${CMAKE_CURRENT_LIST_DIR}/SpawnOnPath.h
  ${CMAKE_CURRENT_LIST_DIR}/PosixTerminal.cpp
)
# The program's own commands (NET), when not beside the program, are found along this path from
# the program's folder: the place the installation gives them.
target_compile_definitions(varnel_platform PRIVATE VARNEL_TOOL_DIR_FROM_PROGRAM="${VARNEL_TOOL_DIR_FROM_PROGRAM}")
