# The module panels and the shared list windows: window code, compiled into pictavo_gui only.
target_sources(pictavo_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/framework/ListCells.cpp
  ${CMAKE_CURRENT_LIST_DIR}/framework/ModulePart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/framework/OutputSelector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/framework/PdfPanelBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/framework/PdfPanelCommon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/framework/SDlgErrorResult.cpp
  ${CMAKE_CURRENT_LIST_DIR}/framework/SDlgLoadingFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/framework/TaskListDelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/framework/TaskListModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image/CiAdapterList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image/CiListDelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image/CiSettingsColumn.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image/SPartMoudleImageBatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image/SPartMoudleImageController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image/SPartMoudleImageIntake.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image2pdf/CImage2PDFPart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf2image/CPDF2ImagePart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf2image/SDlgSelectPdfPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdfcompress/CPDFCompressPart.cpp
)
target_link_libraries(pictavo_gui PUBLIC pictavo_image pictavo_image2pdf pictavo_pdf2image pictavo_pdfcompress)
