target_sources(varnel_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ClickLabel.cpp ${CMAKE_CURRENT_LIST_DIR}/ClickLabel.h
  ${CMAKE_CURRENT_LIST_DIR}/ProcessExit.cpp ${CMAKE_CURRENT_LIST_DIR}/ProcessExit.h
  ${CMAKE_CURRENT_LIST_DIR}/QtTranslation.cpp ${CMAKE_CURRENT_LIST_DIR}/QtTranslation.h
  ${CMAKE_CURRENT_LIST_DIR}/UserListPage.cpp ${CMAKE_CURRENT_LIST_DIR}/UserListPage.h
  ${CMAKE_CURRENT_LIST_DIR}/UserListPage.ui
  ${CMAKE_CURRENT_LIST_DIR}/UserListModel.cpp ${CMAKE_CURRENT_LIST_DIR}/UserListModel.h
  ${CMAKE_CURRENT_LIST_DIR}/WebConfigForm.cpp ${CMAKE_CURRENT_LIST_DIR}/WebConfigForm.h
  ${CMAKE_CURRENT_LIST_DIR}/WebConfigForm.ui
)
target_sources(varnel_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ServiceLinks.cpp ${CMAKE_CURRENT_LIST_DIR}/ServiceLinks.h
)
