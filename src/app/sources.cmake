target_sources(varnel_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/UserListPage.cpp ${CMAKE_CURRENT_LIST_DIR}/UserListPage.h
  ${CMAKE_CURRENT_LIST_DIR}/UserListPage.ui
  ${CMAKE_CURRENT_LIST_DIR}/WebConfigForm.cpp ${CMAKE_CURRENT_LIST_DIR}/WebConfigForm.h
)
target_sources(varnel_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ServiceLinks.cpp ${CMAKE_CURRENT_LIST_DIR}/ServiceLinks.h
)
