# The gs controls and the ready-made buttons, labels and image control. Their rules
# (gs_rules) are portable and tested on the host; the controls stand on the framework.
# Included from manager/gui/CMakeLists.txt after the toolkit's libraries.
set(_mv_gs ${CMAKE_CURRENT_LIST_DIR})
add_library(memvault_gui_gs_rules STATIC ${_mv_gs}/gs_rules.cpp)
target_include_directories(memvault_gui_gs_rules PUBLIC ${PROJECT_SOURCE_DIR}/manager)

if(MEMVAULT_HOST)
  add_executable(gui_gs_tests ${_mv_gs}/tests/host/gs_rules_test.cpp)
  target_link_libraries(gui_gs_tests PRIVATE memvault_gui_gs_rules GTest::gtest GTest::gtest_main)
  gtest_discover_tests(gui_gs_tests TEST_PREFIX "gui.gs." DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "native")
endif()

if(MEMVAULT_WINDOWS)
  add_library(memvault_gui_gs STATIC
    ${_mv_gs}/gs_appearance.cpp ${_mv_gs}/gs_widget.cpp ${_mv_gs}/gs_controls.cpp ${_mv_gs}/ready_made.cpp)
  target_link_libraries(memvault_gui_gs PUBLIC memvault_gui memvault_gui_gs_rules)
endif()

if(MEMVAULT_WIN64)
  # Beside the flat test skin's resource\ folder, with its own copy of Kromalo.dll, so that
  # the ready-made buttons load the flat pictures from their usual place.
  set(_mv_gs_dir ${CMAKE_BINARY_DIR}/flat-skin)
  add_executable(gs_controls_wine ${_mv_gs}/tests/gs_controls_wine.cpp
                 ${PROJECT_SOURCE_DIR}/manager/framework/tests/wine/gui_test_support.cpp)
  target_link_libraries(gs_controls_wine PRIVATE memvault_gui_gs gtest gtest_main)
  set_target_properties(gs_controls_wine PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${_mv_gs_dir})
  add_dependencies(gs_controls_wine Kromalo memvault_skin)
  add_custom_command(TARGET gs_controls_wine POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Kromalo> ${_mv_gs_dir}/)
endif()

if(MEMVAULT_HOST AND MEMVAULT_WIN64_DIR)
  # Every case in one process: the later cases load pictures after the earlier ones ran
  # xdotool, which once broke those loads (the test helper closed a handle that was not its
  # own; see gs_controls.md).
  add_test(NAME gui.gs_controls.wine
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-gui.sh run --time-limit 240
                   ${CMAKE_CURRENT_BINARY_DIR}/gs-controls-wine ${MEMVAULT_WIN64_DIR}/flat-skin/gs_controls_wine.exe
                   --gtest_brief=1)
  set_tests_properties(gui.gs_controls.wine PROPERTIES LABELS "wine" TIMEOUT 320)
endif()
