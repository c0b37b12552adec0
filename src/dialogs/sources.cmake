target_sources(varnel_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ErrorDisplay.cpp ${CMAKE_CURRENT_LIST_DIR}/ErrorDisplay.h
  ${CMAKE_CURRENT_LIST_DIR}/GuiText.cpp ${CMAKE_CURRENT_LIST_DIR}/GuiText.h
  ${CMAKE_CURRENT_LIST_DIR}/MessageBox.cpp ${CMAKE_CURRENT_LIST_DIR}/MessageBox.h
  ${CMAKE_CURRENT_LIST_DIR}/PasswordDlg.cpp ${CMAKE_CURRENT_LIST_DIR}/PasswordDlg.h
  ${CMAKE_CURRENT_LIST_DIR}/PasswordDlg.ui
  ${CMAKE_CURRENT_LIST_DIR}/RepAccessFrm.cpp ${CMAKE_CURRENT_LIST_DIR}/RepAccessFrm.h
  ${CMAKE_CURRENT_LIST_DIR}/RepAccessFrm.ui
  ${CMAKE_CURRENT_LIST_DIR}/RepListAccessible.cpp ${CMAKE_CURRENT_LIST_DIR}/RepListAccessible.h
  ${CMAKE_CURRENT_LIST_DIR}/UserIPFrm.cpp ${CMAKE_CURRENT_LIST_DIR}/UserIPFrm.h
  ${CMAKE_CURRENT_LIST_DIR}/UserIPFrm.ui
)
