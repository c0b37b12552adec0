# The platform layer of Windows: the registry, Win32 and Windows Sockets, through their
# wide-character calls.
target_sources(varnel_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SystemReason.h
  ${CMAKE_CURRENT_LIST_DIR}/Utf8Text.h
  ${CMAKE_CURRENT_LIST_DIR}/WideText.h
  ${CMAKE_CURRENT_LIST_DIR}/WindowsDesktopSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowsHostResolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowsMachineRoot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowsPlatform.cpp ${CMAKE_CURRENT_LIST_DIR}/WindowsPlatform.h
  ${CMAKE_CURRENT_LIST_DIR}/WindowsPrivateFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowsProcessRunner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowsServiceState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowsSystemLog.cpp ${CMAKE_CURRENT_LIST_DIR}/WindowsSystemLog.h
  ${CMAKE_CURRENT_LIST_DIR}/WindowsSystemAccount.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowsTerminal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowsWords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegistryCalls.cpp ${CMAKE_CURRENT_LIST_DIR}/RegistryCalls.h
  ${CMAKE_CURRENT_LIST_DIR}/RegistryJournal.cpp ${CMAKE_CURRENT_LIST_DIR}/RegistryJournal.h
  ${CMAKE_CURRENT_LIST_DIR}/ValueOrder.cpp ${CMAKE_CURRENT_LIST_DIR}/ValueOrder.h
  ${CMAKE_CURRENT_LIST_DIR}/WinRegistry.cpp ${CMAKE_CURRENT_LIST_DIR}/WinRegistry.h
)
target_compile_definitions(varnel_platform PUBLIC _WIN32_WINNT=0x0602 UNICODE _UNICODE)
target_link_libraries(varnel_platform PRIVATE ws2_32 shell32 advapi32 user32)
