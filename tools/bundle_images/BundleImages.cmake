# The application's bundle images: bundle_images draws them into <build>/bundle/images when it changes.
# The file names come from the rows of image_list.h, so the outputs are known here: the list is the global
# property TINVOLO_BUNDLE_IMAGES and the target bundle_image_files makes them.
# fontconfig directly too: the generator lets go of its fonts before it exits.
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
target_link_libraries(bundle_images PRIVATE PkgConfig::PANGOCAIRO PkgConfig::FONTCONFIG)

set(bundle_image_dir ${CMAKE_BINARY_DIR}/bundle/images)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/image_list.h bundle_image_rows REGEX "^BUNDLE_IMAGE\\(")
set(bundle_image_files)
foreach(row IN LISTS bundle_image_rows)
  if(NOT row MATCHES "^BUNDLE_IMAGE\\(\"[^\"]*\", \"([^\"]+)\"")
    message(FATAL_ERROR "image_list.h: cannot read the file name of: ${row}")
  endif()
  list(APPEND bundle_image_files ${bundle_image_dir}/${CMAKE_MATCH_1})
endforeach()
set_property(GLOBAL PROPERTY TINVOLO_BUNDLE_IMAGES ${bundle_image_files})
set_property(GLOBAL PROPERTY TINVOLO_BUNDLE_IMAGE_DIR ${bundle_image_dir})

add_custom_command(OUTPUT ${bundle_image_files}
  COMMAND bundle_images --out ${bundle_image_dir}
  DEPENDS bundle_images
  COMMENT "Drawing the bundle images into ${bundle_image_dir}"
  VERBATIM)
add_custom_target(bundle_image_files ALL DEPENDS ${bundle_image_files})

if(TINVOLO_TESTS)
  add_executable(bundle_images_tests ${CMAKE_CURRENT_LIST_DIR}/tests/bundle_images_test.cpp)
  target_link_libraries(bundle_images_tests PRIVATE PkgConfig::CAIRO GTest::gtest GTest::gtest_main)
  add_dependencies(bundle_images_tests bundle_image_files)
  tinvolo_register_test_program(bundle_images_tests "TINVOLO_BUNDLE_IMAGES=${bundle_image_dir}")
endif()
