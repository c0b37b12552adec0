# The platform layer of a POSIX system; where there is no registry, its stand-in on SQLite holds
# the machine-wide store.
target_sources(varnel_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HostFiles.h
  ${CMAKE_CURRENT_LIST_DIR}/PosixDesktopSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PosixHostFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PosixHostResolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PosixMachineRoot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PosixPlatform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PosixPrivateFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PosixProcessRunner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PosixServiceConsole.cpp ${CMAKE_CURRENT_LIST_DIR}/PosixServiceConsole.h
  ${CMAKE_CURRENT_LIST_DIR}/PosixSystemAccount.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PosixServiceState.cpp ${CMAKE_CURRENT_LIST_DIR}/SpawnOnPath.h
  ${CMAKE_CURRENT_LIST_DIR}/PosixSystemLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PosixTerminal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PosixWords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Sqlite.cpp ${CMAKE_CURRENT_LIST_DIR}/Sqlite.h
  ${CMAKE_CURRENT_LIST_DIR}/SqliteRegistry.cpp ${CMAKE_CURRENT_LIST_DIR}/SqliteRegistry.h
)
target_link_libraries(varnel_platform PRIVATE SQLite::SQLite3)
# The program's own commands (NET), when not beside the program, are found along this path from
# the program's folder: the place the installation gives them.
target_compile_definitions(varnel_platform PRIVATE VARNEL_TOOL_DIR_FROM_PROGRAM="${VARNEL_TOOL_DIR_FROM_PROGRAM}")
