# Unit tests of the extension's pure C++ parts (worker pool, strided view,
# buffer allocator), which need neither Python nor NumPy. Safe to include
# unconditionally: it does nothing unless the tests are enabled.
if(QUANDORIX_BUILD_TESTS)
  find_package(Threads REQUIRED)
  add_executable(quandorix_extension_tests
    ${CMAKE_CURRENT_LIST_DIR}/src/pool/worker_pool.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/pool/worker_pool_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/array/strided_view_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/array/uninitialised_allocator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/array/uninitialised_allocator_test.cpp)
  target_include_directories(quandorix_extension_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src)
  target_link_libraries(quandorix_extension_tests PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(quandorix_extension_tests)
endif()

# The native fits' parameter-name mapping: pure C++ over the core library.
if(QUANDORIX_BUILD_TESTS)
  add_executable(quandorix_native_fit_tests
    ${CMAKE_CURRENT_LIST_DIR}/src/native_fit/parameter_lookup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/native_fit/rt_eos_parameter_mapping.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/native_fit/thermal_eos_parameter_mapping.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/native_fit/native_parameter_mapping_test.cpp)
  target_include_directories(quandorix_native_fit_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src)
  target_link_libraries(quandorix_native_fit_tests PRIVATE quandorix_core GTest::gtest GTest::gtest_main)
  gtest_discover_tests(quandorix_native_fit_tests)
endif()
