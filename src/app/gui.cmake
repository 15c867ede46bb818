# The window program: the GUI library (windows, dialogs, panels' host) and the `pictavo`
# executable. Included from src/CMakeLists.txt when PICTAVO_GUI is on.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
find_package(Qt6 REQUIRED COMPONENTS DBus)

set(PICTAVO_RES ${CMAKE_SOURCE_DIR}/resources)
set(PICTAVO_APP ${CMAKE_CURRENT_LIST_DIR})
set(PICTAVO_UI ${CMAKE_CURRENT_LIST_DIR}/../ui)

add_library(pictavo_gui STATIC
  # The roof: start-up, main window, module manager, single instance, hand-over.
  ${PICTAVO_APP}/AppStart.cpp
  ${PICTAVO_APP}/CSingleExe.cpp
  ${PICTAVO_APP}/FileIntake.cpp
  ${PICTAVO_APP}/HandOffFrame.cpp
  ${PICTAVO_APP}/HandOffInbox.cpp
  ${PICTAVO_APP}/HomeCards.cpp
  ${PICTAVO_APP}/MainParts.cpp
  ${PICTAVO_APP}/ModuleManager.cpp
  ${PICTAVO_APP}/RuntimeFolder.cpp
  ${PICTAVO_APP}/SDlgMain.cpp
  ${PICTAVO_APP}/SplashLink.cpp
  # The ground every panel stands on: messages, texts, layouts, dialogs.
  ${PICTAVO_UI}/ChoiceGroup.cpp
  ${PICTAVO_UI}/DesktopOpen.cpp
  ${PICTAVO_UI}/DropTarget.cpp
  ${PICTAVO_UI}/Layouts.cpp
  ${PICTAVO_UI}/Messages.cpp
  ${PICTAVO_UI}/SCtrlPart.cpp
  ${PICTAVO_UI}/TaskbarProgress.cpp
  ${PICTAVO_UI}/UiText.cpp
  ${PICTAVO_UI}/WindowActivation.cpp
  ${PICTAVO_UI}/WindowFrame.cpp
  ${PICTAVO_UI}/dialogs/ModalStack.cpp
  ${PICTAVO_UI}/dialogs/SDlgBase.cpp
  ${PICTAVO_UI}/dialogs/SDlgBaseWnd.cpp
  ${PICTAVO_UI}/dialogs/SDlgFileComSet.cpp
  ${PICTAVO_UI}/dialogs/SDlgMoDal.cpp
  ${PICTAVO_UI}/dialogs/SDlgTipChina.cpp
  ${PICTAVO_UI}/dialogs/SDlgTipH.cpp
  ${PICTAVO_UI}/dialogs/SDlgToastOwn.cpp
  ${PICTAVO_UI}/dialogs/ToolTipManager.cpp
)
# Listed so that a changed layout is compiled again.
file(GLOB PICTAVO_LAYOUTS CONFIGURE_DEPENDS ${PICTAVO_RES}/layouts/*.ui)
target_sources(pictavo_gui PRIVATE ${PICTAVO_LAYOUTS})
set_target_properties(pictavo_gui PROPERTIES
  AUTOMOC ON
  AUTOUIC ON
  AUTOUIC_SEARCH_PATHS ${PICTAVO_RES}/layouts)
target_include_directories(pictavo_gui PUBLIC ${PICTAVO_SRC})
target_compile_definitions(pictavo_gui PRIVATE PICTAVO_VERSION="${PROJECT_VERSION}")
target_link_libraries(pictavo_gui PUBLIC
  pictavo_appcore pictavo_uicore pictavo_settings pictavo_framework Qt6::Widgets Qt6::Gui Qt6::DBus Qt6::Core PkgConfig::XCB
  Threads::Threads)

file(GLOB PICTAVO_ICONS CONFIGURE_DEPENDS ${PICTAVO_RES}/icons/*.png ${PICTAVO_RES}/icons/*.gif)
qt_add_resources(pictavo_gui pictavo_gui_resources
  PREFIX /
  BASE ${PICTAVO_RES}
  FILES ${PICTAVO_ICONS} ${PICTAVO_RES}/styles/default.qss)

add_executable(pictavo ${PICTAVO_APP}/main.cpp)
target_link_libraries(pictavo PRIVATE pictavo_gui)
set_target_properties(pictavo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/src/app)

# The help pages are opened from beside the program ("help"), in the build tree as installed.
file(GLOB_RECURSE PICTAVO_HELP_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/help/*.html)
foreach(page ${PICTAVO_HELP_PAGES})
  file(RELATIVE_PATH page_name ${CMAKE_SOURCE_DIR}/docs/help ${page})
  configure_file(${page} ${CMAKE_BINARY_DIR}/src/app/help/${page_name} COPYONLY)
endforeach()

# The image-to-PDF script is installed beside the program, in "pys".
if(EXISTS ${CMAKE_SOURCE_DIR}/src/image2pdf/pys/img2pdf.py)
  configure_file(${CMAKE_SOURCE_DIR}/src/image2pdf/pys/img2pdf.py
                 ${CMAKE_BINARY_DIR}/src/app/pys/img2pdf.py COPYONLY)
endif()
