# Scroll bars, sliders, combo boxes and owner-drawn lists. Their arithmetic (scroll_geometry,
# combo_dropdown) is portable and tested on the host; the controls stand on the framework.
# Included from manager/gui/CMakeLists.txt after the toolkit's libraries.
set(_mv_sc ${CMAKE_CURRENT_LIST_DIR})
add_library(memvault_gui_scroll_core STATIC ${_mv_sc}/scroll_geometry.cpp ${_mv_sc}/combo_dropdown.cpp)
target_include_directories(memvault_gui_scroll_core PUBLIC ${PROJECT_SOURCE_DIR}/manager)

if(MEMVAULT_HOST)
  add_executable(gui_scroll_combo_tests ${_mv_sc}/tests/host/scroll_geometry_test.cpp
                                        ${_mv_sc}/tests/host/combo_dropdown_test.cpp)
  target_link_libraries(gui_scroll_combo_tests PRIVATE memvault_gui_scroll_core GTest::gtest GTest::gtest_main)
  gtest_discover_tests(gui_scroll_combo_tests TEST_PREFIX "gui.scroll_combo." DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "native")
endif()

if(MEMVAULT_WINDOWS)
  add_library(memvault_gui_scroll_combo STATIC
    ${_mv_sc}/scroll_bar.cpp ${_mv_sc}/slider_glyphor.cpp
    ${_mv_sc}/owner_draw_list.cpp ${_mv_sc}/combo_box.cpp)
  target_link_libraries(memvault_gui_scroll_combo PUBLIC memvault_gui memvault_gui_scroll_core)
endif()

if(MEMVAULT_WIN64)
  # The test program lives beside the flat test skin's resource\ folder, with its own copy of
  # Kromalo.dll, so that the controls load the flat pictures from their usual place.
  set(_mv_sc_dir ${CMAKE_BINARY_DIR}/flat-skin)
  add_executable(scroll_combo_wine ${_mv_sc}/tests/scroll_combo_wine.cpp
                 ${PROJECT_SOURCE_DIR}/manager/framework/tests/wine/gui_test_support.cpp)
  target_link_libraries(scroll_combo_wine PRIVATE memvault_gui_scroll_combo gtest gtest_main)
  set_target_properties(scroll_combo_wine PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${_mv_sc_dir})
  add_dependencies(scroll_combo_wine Kromalo memvault_skin)
  add_custom_command(TARGET scroll_combo_wine POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Kromalo> ${_mv_sc_dir}/)
endif()

if(MEMVAULT_HOST AND MEMVAULT_WIN64_DIR)
  add_test(NAME gui.scroll_combo.wine
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-gui.sh run --time-limit 240
                   ${CMAKE_CURRENT_BINARY_DIR}/scroll-combo-wine ${MEMVAULT_WIN64_DIR}/flat-skin/scroll_combo_wine.exe
                   --gtest_brief=1)
  set_tests_properties(gui.scroll_combo.wine PROPERTIES LABELS "wine" TIMEOUT 320)
endif()
